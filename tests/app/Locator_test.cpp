/*
 * Checks that requests for the machine's position are shared and limited in time. Callers who ask
 * while a request is under way wait for its one answer, which is a point, none from the source, or
 * none after 20 seconds of silence. Rig joins the locator to a fake source, whose log counts
 * requests and sends replies, and to fake timers that the test advances by hand.
 */
#include <QtTest>

#include "app/Locator.h"
#include "support/FakeLocation.h"
#include "support/FakeTime.h"

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

using Answers = std::vector<std::optional<Coordinate>>;

struct Rig {
    testpeers::FakeTimers timers;
    testpeers::FakeLocationSource::Log log;
    // Declared after timers and log, because it is built from both and must be destroyed before
    // them.
    Locator locator{std::make_unique<testpeers::FakeLocationSource>(log), timers.factory()};
    Answers answers;

    void ask() {
        locator.locate([this](std::optional<Coordinate> c) { answers.push_back(c); });
    }
};

}  // namespace

class LocatorTest : public QObject {
    Q_OBJECT

private slots:
    void callersDuringARequestShareItsAnswer() {
        Rig rig;
        rig.ask();
        rig.ask();
        rig.ask();
        QCOMPARE(rig.log.requests, 1);
        QVERIFY(rig.answers.empty());
        rig.log.reply(Coordinate(52.5, 13.4));
        QCOMPARE(rig.answers, Answers(3, Coordinate(52.5, 13.4)));
        QVERIFY(!rig.locator.requestUnderWay());

        // A late second answer finds nobody; a new caller makes a new request.
        rig.log.reply(Coordinate(0, 0));
        QCOMPARE(rig.answers.size(), size_t(3));
        rig.ask();
        QCOMPARE(rig.log.requests, 2);
        rig.log.reply(std::nullopt);
        QCOMPARE(rig.answers.back(), std::optional<Coordinate>());
    }

    void withoutASourceTheAnswerIsNoneAtOnce() {
        testpeers::FakeTimers timers;
        Locator locator(nullptr, timers.factory());
        int answers = 0;
        locator.locate([&](std::optional<Coordinate> c) {
            QVERIFY(!c);
            ++answers;
        });
        QCOMPARE(answers, 1);
        QVERIFY(!locator.requestUnderWay());
        // No request was made, so no give-up timer may be left waiting either.
        QCOMPARE(timers.armedCount(), size_t(0));
    }

    void silenceGivesNoneTwentySecondsAfterTheFirstCaller() {
        Rig rig;
        rig.ask();
        rig.timers.advance(5s);
        rig.ask();
        // The limit runs from the first caller: 5 s and 14.999 s leave 1 ms of the 20 s. The
        // caller who joined at 5 s does not extend it and gets none at the same moment.
        rig.timers.advance(14'999ms);
        QVERIFY(rig.answers.empty());
        rig.timers.advance(1ms);
        QCOMPARE(rig.answers, Answers(2, std::nullopt));
        QVERIFY(!rig.locator.requestUnderWay());
    }

    void anEarlierGiveUpNeverEndsANewerRequest() {
        Rig rig;
        rig.ask();
        rig.timers.advance(2s);
        rig.log.reply(Coordinate(1, 1));
        rig.timers.advance(5s);  // 7 s
        // This request begins at 7 s, so its limit is 27 s; a timer left from the first would end
        // it 7 s early.
        rig.ask();
        rig.timers.advance(13s);  // 20 s: the first request's give-up would fire here
        QCOMPARE(rig.answers.size(), size_t(1));
        QVERIFY(rig.locator.requestUnderWay());
        rig.timers.advance(7s);  // 27 s: its own
        QCOMPARE(rig.answers, (Answers{Coordinate(1, 1), std::nullopt}));
    }
};

QTEST_MAIN(LocatorTest)
#include "Locator_test.moc"
