/*
 * Checks how calls to the station directory are moved to another thread and their outcomes brought
 * back. run takes a receiver, a job and an answer: the job gets the RadioBrowserClient off the
 * main thread, and the answer is called on the main thread with a value or an error, unless the
 * receiver has been destroyed by then. QTRY_VERIFY keeps the event loop turning so that the answer
 * can arrive.
 */
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include "app/DirectoryClient.h"
#include "support/FakeDirectory.h"

using namespace tolvane;

namespace {

std::shared_ptr<RadioBrowserClient> radioBrowser(std::shared_ptr<testpeers::CountingTransport> transport) {
    // The callback that is handed a list gives it back unchanged, so its order stays fixed in
    // these tests.
    return std::make_shared<RadioBrowserClient>(
        std::make_shared<testpeers::CountingResolver>(), std::move(transport), "test",
        [](auto list) { return list; }, std::chrono::seconds(3600), [] { return tolvane::now(); },
        "fallback.invalid");
}

}  // namespace

class DirectoryClientTest : public QObject {
    Q_OBJECT

private slots:
    void callsRunOffTheMainThreadAndAnswerOnIt() {
        DirectoryClient client(radioBrowser(std::make_shared<testpeers::CountingTransport>()));
        QObject receiver;
        std::optional<DirectoryClient::Outcome<QThread*>> got;
        QThread* answeredOn = nullptr;
        // The job returns the thread it runs on, so the value itself shows where the work was
        // done.
        client.run<QThread*>(
            &receiver, [](RadioBrowserClient&, std::stop_token) { return QThread::currentThread(); },
            [&](DirectoryClient::Outcome<QThread*> outcome) {
                got = std::move(outcome);
                answeredOn = QThread::currentThread();
            });
        QTRY_VERIFY(got.has_value());
        QVERIFY(got->value && *got->value != QThread::currentThread());
        QCOMPARE(answeredOn, QThread::currentThread());
    }

    void aFailedCallAnswersWithItsError() {
        auto transport = std::make_shared<testpeers::CountingTransport>();
        DirectoryClient client(radioBrowser(transport));
        QObject receiver;
        std::optional<DirectoryClient::Outcome<std::vector<Station>>> got;
        client.run<std::vector<Station>>(
            &receiver, [](RadioBrowserClient& c, std::stop_token stop) { return c.topStations(5, stop); },
            [&](auto outcome) { got = std::move(outcome); });
        QTRY_VERIFY(got.has_value());
        QVERIFY(!got->value);
        QVERIFY(got->error);
        // A count above zero shows that the error came from trying the transport, not from giving
        // up before it.
        QVERIFY(transport->calls.load() > 0);
    }

    void anAnswerForAReceiverThatIsGoneIsDropped() {
        DirectoryClient client(radioBrowser(std::make_shared<testpeers::CountingTransport>()));
        auto receiver = std::make_unique<QObject>();
        // Atomic because the job's thread uses both flags as well; answered is touched on the main
        // thread alone.
        std::atomic<bool> gone = false;
        std::atomic<bool> ran = false;
        bool answered = false;
        client.run<int>(
            receiver.get(),
            [&](RadioBrowserClient&, std::stop_token) {
                while (!gone) std::this_thread::yield();
                ran = true;
                return 1;
            },
            [&](DirectoryClient::Outcome<int>) { answered = true; });
        // The receiver goes first and the job is released after it, so the job cannot finish while
        // its receiver still exists.
        receiver.reset();
        gone = true;
        QTRY_VERIFY(ran.load());
        // ran only tells that the job is about to return. The wait turns the event loop 50 ms
        // longer, so that an answer posted by mistake would show.
        QTest::qWait(50);
        QVERIFY(!answered);
    }
};

QTEST_MAIN(DirectoryClientTest)
#include "DirectoryClient_test.moc"
