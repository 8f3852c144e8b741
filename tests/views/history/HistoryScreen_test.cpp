/*
 * Checks the song history from its pure functions up to the whole screen. Plays are turned into
 * search texts and local days, a query keeps some of them by index, and the kept ones are grouped
 * into day headers with rows below. The screen tests put such plays into the model's library and
 * then use mouse, keyboard and buttons, reading the outcome from the clipboard, the recorded links
 * and the saved file. Time comes from the rig's clock and timers, so a save delay passes without
 * waiting. Expected row numbers count the day headers too, so the first song sits in row 1.
 */
#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <functional>

#include "app/views/history/HistoryList.h"
#include "app/views/history/HistoryRowDelegate.h"
#include "app/views/history/HistoryScreen.h"
#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/TimeOfDay.h"
#include "kit/library/LibraryStore.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

// 2024-06-04 00:00:00 UTC.
constexpr int64_t june4 = 1'717'459'200;

Date at(int64_t seconds) {
    return Date(std::chrono::seconds(seconds));
}

// Gives every play a fresh random id, so two plays of the same song stay distinct entries. An
// artist of nullopt stands for a song heard without one.
SongPlay play(std::optional<std::string> artist, std::string title, std::string stationID,
              std::string stationName, Date heard) {
    return SongPlay{Uuid::random(), Song(std::move(artist), std::move(title)), std::move(stationID),
                    std::move(stationName), heard};
}

// Four plays, newest first, all on 2024-06-04 UTC.
std::vector<SongPlay> searchable() {
    // The filter cases name these plays by position, 0 to 3, so adding or moving an entry changes
    // what they expect. The last artist is written in full-width letters on purpose.
    return {
        play("Beyoncé", "Halo", "s1", "Radio Éire", at(june4 + 4000)),
        play(std::nullopt, "Jingle", "s2", "Kiss FM", at(june4 + 3000)),
        play("Daft Punk", "One More Time", "s2", "Kiss FM", at(june4 + 2000)),
        play("ｆｕｌｌ ｗｉｄｔｈ", "Wide", "s3", "Radio 2024", at(june4 + 1000)),
    };
}

// The search text is built once for each play and handed to filterPlays, which then works on these
// strings and not on the plays.
std::vector<std::string> haystacks(const std::vector<SongPlay>& plays) {
    std::vector<std::string> out;
    for (const SongPlay& p : plays) out.push_back(HistoryList::haystack(p));
    return out;
}

// Song and station are the same for all of them, so that only the times can make a difference in
// the grouping.
std::vector<SongPlay> playsAt(const std::vector<int64_t>& seconds) {
    std::vector<SongPlay> out;
    for (const int64_t s : seconds) out.push_back(play("A", "T", "s1", "Station 1", at(s)));
    return out;
}

// Plays over three days (local time), newest first, two of them without an artist.
std::vector<SongPlay> severalDays(const Date& now) {
    using namespace std::chrono;
    const QDateTime today =
        QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(now.time_since_epoch()).count());
    const auto local = [&](int daysBack, int hour, int minute) {
        // Counts back calendar days and then sets the wall-clock time. Subtracting 24 hours a day
        // would land on a different hour after a clock change.
        const QDateTime t(today.date().addDays(-daysBack), QTime(hour, minute));
        return Date(milliseconds(t.toMSecsSinceEpoch()));
    };
    // Groups of two, three and two plays, today, yesterday and three days ago. The second day back
    // has none, so it must not get a header. Seven plays and three headers make ten rows.
    return {
        play("Röyksopp", "Eple", "s1", "Station 1", local(0, 15, 41)),
        play(std::nullopt, "Morning News Jingle", "s2", "Station 2", local(0, 9, 5)),
        play("Nina Simone", "Feeling Good", "s3", "Station 3", local(1, 23, 59)),
        play("Miles Davis", "So What", "s3", "Station 3", local(1, 22, 10)),
        play("Bicep", "Glue — a very long title that has to be cut at the end of the line somewhere", "s4",
             "Station 4", local(1, 8, 0)),
        play("Fela Kuti", "Water No Get Enemy", "s5", "Station 5", local(3, 0, 1)),
        play(std::nullopt, "Station ID", "s5", "Station 5", local(3, 0, 0)),
    };
}

// Replaces the whole history and does not append to it, so an empty vector empties the screen.
void fillHistory(AppModel& m, std::vector<SongPlay> plays) {
    m.editLibrary([&](Library& lib) { lib.history = std::move(plays); });
}

// Skips the day headers, for which playAt() gives null. The index returned is invalid when the
// list holds no play.
QModelIndex firstPlayRow(HistoryList& list) {
    for (int r = 0; r < list.rowCount(); ++r) {
        const QModelIndex i = list.index(r, 0);
        if (list.playAt(i)) return i;
    }
    return {};
}

void clickPart(HistoryScreen& screen, const QModelIndex& index, bool music) {
    QListView& view = screen.view();
    const QRect row = view.visualRect(index);
    // The copy and music parts are drawn by the delegate and are not widgets of their own, so
    // their place comes from the delegate's layout. It needs the label currently in use, because
    // that text is part of the music button.
    const auto parts = HistoryRowDelegate::layout(row, screen.delegate().musicLabel());
    const QPoint pos = music ? parts.music.center() : parts.copy.center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, pos);
}

// The screen switches between the list and the empty page in a stack, so the object name of the
// current page tells which one is on show.
bool showsEmptyState(HistoryScreen& screen) {
    auto* content = screen.findChild<QStackedWidget*>();
    return content->currentWidget()->objectName() == QStringLiteral("historyEmpty");
}

QPushButton* button(HistoryScreen& screen, const char* name) {
    return screen.findChild<QPushButton*>(QLatin1String(name));
}

}  // namespace

class HistoryScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Animations::setEnabled(false);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        grabs::useFusion(grabs::lightPalette());
    }

    void filterPlaysKeepsPlaysHoldingEveryToken_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("no query") << "" << QList<int>{0, 1, 2, 3};
        // Spaces and commas only separate tokens. With nothing between them there is no token to
        // fail, so all plays are kept, just as for an empty query.
        QTest::newRow("only spaces and commas") << "  , ,, " << QList<int>{0, 1, 2, 3};
        QTest::newRow("artist and title") << "beyonce halo" << QList<int>{0};
        QTest::newRow("capitals and accents") << "HALO BEYONCÉ" << QList<int>{0};
        QTest::newRow("comma and space") << "halo, beyonce" << QList<int>{0};
        QTest::newRow("station name") << "kiss" << QList<int>{1, 2};
        QTest::newRow("station accent left off") << "eire" << QList<int>{0};
        // Tokens may come from different fields: "time" is in the title One More Time and "kiss"
        // in the station name of the same play.
        QTest::newRow("song word and station") << "time kiss" << QList<int>{2};
        // Both words occur in the list, "time" in play 2 and "jingle" in play 1, but no single
        // play holds both.
        QTest::newRow("every token must occur") << "time jingle" << QList<int>{};
        // The query is in plain letters and the artist in full-width ones, so the two meet only
        // when both are folded to the same form.
        QTest::newRow("character width") << "full width" << QList<int>{3};
        QTest::newRow("substring of a word") << "ngl" << QList<int>{1};
        // Plays 1 and 2 carry this station id. Finding them by it would show hits with no visible
        // reason.
        QTest::newRow("station id not searched") << "s2" << QList<int>{};
        QTest::newRow("order kept") << "e" << QList<int>{0, 1, 2, 3};
    }
    void filterPlaysKeepsPlaysHoldingEveryToken() {
        QFETCH(QString, query);
        QFETCH(QList<int>, kept);
        // The result is a list of indexes into the haystacks, in their order, not copies of the
        // plays. It becomes a QList so that QCOMPARE can print it on a mismatch.
        const std::vector<int> got = HistoryList::filterPlays(haystacks(searchable()), query.toStdString());
        QCOMPARE(QList<int>(got.begin(), got.end()), kept);
    }

    void dayGroupsAreRunsOfOneLocalDay_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QList<int64_t>>("seconds");  // newest first unless a case says otherwise
        QTest::addColumn<QList<int>>("kept");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QList<int>>("sizes");
        const QList<int> all3{0, 1, 2};
        // The times are June 5 at 00:01, June 4 at 23:59 and June 4 ten seconds after midnight.
        // Two minutes separate the first two, yet they belong to different days.
        QTest::newRow("across midnight")
            << QByteArray("UTC") << QList<int64_t>{june4 + 86400 + 60, june4 + 86400 - 60, june4 + 10} << all3
            << QStringList{"2024-06-05", "2024-06-04"} << QList<int>{1, 2};
        // 22:30 and 01:30 UTC are 18:30 and 21:30 in New York: one evening.
        QTest::newRow("zone moves midnight")
            << QByteArray("America/New_York")
            << QList<int64_t>{june4 + 86400 + 5400, june4 + 81000, june4 + 3600} << all3
            << QStringList{"2024-06-04", "2024-06-03"} << QList<int>{2, 1};
        // The instants are those of the New York case. In UTC 01:30 is already June 5, while 22:30
        // and 01:00 are both June 4, so the sizes swap from 2 and 1 to 1 and 2.
        QTest::newRow("same plays in UTC")
            << QByteArray("UTC") << QList<int64_t>{june4 + 86400 + 5400, june4 + 81000, june4 + 3600} << all3
            << QStringList{"2024-06-05", "2024-06-04"} << QList<int>{1, 2};
        // 2024-03-31 has 23 hours in Berlin: 23:30 and 00:30 local of that day are one day.
        const int64_t march31Berlin = 1'711'839'600;  // 2024-03-31 00:00 CET
        // The day is 23 hours long, so 23 * 3600 - 1800 seconds after its start is 23:30 on the
        // wall clock. The last play is half an hour before midnight and falls on March 30.
        QTest::newRow("daylight saving day")
            << QByteArray("Europe/Berlin")
            << QList<int64_t>{march31Berlin + 23 * 3600 - 1800, march31Berlin + 1800, march31Berlin - 1800}
            << all3 << QStringList{"2024-03-31", "2024-03-30"} << QList<int>{2, 1};
        // A group ends wherever the day changes. The third play is from June 4 like the first, but
        // June 5 lies between them, so it opens a group of its own.
        QTest::newRow("out of order never merged")
            << QByteArray("UTC") << QList<int64_t>{june4 + 100, june4 + 86400 + 100, june4 + 50} << all3
            << QStringList{"2024-06-04", "2024-06-05", "2024-06-04"} << QList<int>{1, 1, 1};
        // Same times as above, but play 1 is filtered out. Plays 0 and 2 are now neighbours of one
        // day and share a header, so runs are formed after filtering.
        QTest::newRow("filter joins a day's runs")
            << QByteArray("UTC") << QList<int64_t>{june4 + 100, june4 + 86400 + 100, june4 + 50}
            << QList<int>{0, 2} << QStringList{"2024-06-04"} << QList<int>{2};
        QTest::newRow("nothing kept")
            << QByteArray("UTC") << QList<int64_t>{june4} << QList<int>{} << QStringList{} << QList<int>{};
    }
    void dayGroupsAreRunsOfOneLocalDay() {
        QFETCH(QByteArray, zone);
        QFETCH(QList<int64_t>, seconds);
        QFETCH(QList<int>, kept);
        QFETCH(QStringList, days);
        QFETCH(QList<int>, sizes);
        // The zone is looked up in the system's time zone data. Without this check an unknown name
        // would show up as puzzling wrong days.
        const QTimeZone tz(zone);
        QVERIFY2(tz.isValid(), zone.constData());
        const auto plays = playsAt(std::vector<int64_t>(seconds.begin(), seconds.end()));
        // The days are worked out for all plays, and the kept indexes then pick from them. A new
        // query can therefore regroup without converting the times again.
        const auto groups =
            HistoryList::dayGroups(HistoryList::days(plays, tz), std::vector<int>(kept.begin(), kept.end()));
        QStringList gotDays;
        QList<int> gotSizes;
        for (const auto& g : groups) {
            gotDays << g.day.toString(Qt::ISODate);
            gotSizes << int(g.plays.size());
        }
        QCOMPARE(gotDays, days);
        QCOMPARE(gotSizes, sizes);
    }

    // The label promises to open the song only when matching is on and the app is online. The
    // other three combinations can offer no more than a search.
    void musicLabelOpensOnlyWhenMatchingAndOnline_data() {
        QTest::addColumn<bool>("matching");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("label");
        QTest::newRow("off, online") << false << false << "Search on Apple Music";
        QTest::newRow("on, online") << true << false << "Open on Apple Music";
        QTest::newRow("on, offline") << true << true << "Search on Apple Music";
        QTest::newRow("off, offline") << false << true << "Search on Apple Music";
    }
    void musicLabelOpensOnlyWhenMatchingAndOnline() {
        QFETCH(bool, matching);
        QFETCH(bool, offline);
        QFETCH(QString, label);
        QCOMPARE(HistoryRowDelegate::musicLabel(matching, offline), label);
        // The screen's delegate reads the model's own switch and state.
        ViewRig rig;
        // The qualified call reaches ModelRig's own make(), whose last argument here puts the
        // model offline. Matching is set before the screen exists, so the first label must already
        // be right.
        AppModel& m = rig.ModelRig::make(false, std::nullopt, offline);
        m.setAppleMusicMatching(matching);
        HistoryScreen screen(m);
        QCOMPARE(screen.delegate().musicLabel(), label);
    }

    void rowsShowDaysTimesAndSubtitles() {
        HistoryList list(QTimeZone("UTC"), QLocale(QLocale::English, QLocale::UnitedStates));
        // Watches the model for as long as the test runs and reports broken row or index rules,
        // also while the queries below insert and remove rows.
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto plays = playsAt({june4 + 86400 + 60, june4 + 15 * 3600 + 41 * 60});
        plays[0].song = Song(std::nullopt, "Jingle");
        plays[1].song = Song("Artist", "Title");
        list.setHistory(plays);
        // Two plays on two days give four rows: header, Jingle, header, Title.
        QCOMPARE(list.rowCount(), 4);
        QCOMPARE(list.index(0, 0).data().toString(), QStringLiteral("Wednesday, June 5, 2024"));
        QCOMPARE(list.index(2, 0).data().toString(), QStringLiteral("Tuesday, June 4, 2024"));
        const QModelIndex row = list.index(3, 0);
        QCOMPARE(row.data().toString(), QStringLiteral("Title"));
        // Only the two ends are compared. The space before PM may be an ordinary or a narrow
        // no-break one, depending on the locale data.
        QVERIFY(row.data(HistoryList::TimeTextRole).toString().startsWith(QStringLiteral("3:41")));
        QVERIFY(row.data(HistoryList::TimeTextRole).toString().endsWith(QStringLiteral("PM")));
        QCOMPARE(row.data(HistoryList::SubtitleRole).toString(), QStringLiteral("Artist · Station 1"));
        // Without an artist the separator goes as well, and the station stands alone.
        QCOMPARE(list.index(1, 0).data(HistoryList::SubtitleRole).toString(), QStringLiteral("Station 1"));
        // The only play of its day is the first and the last of its group at once.
        QVERIFY(list.index(1, 0).data(HistoryList::FirstInGroupRole).toBool());
        QVERIFY(list.index(1, 0).data(HistoryList::LastInGroupRole).toBool());

        list.setQuery(QStringLiteral("jingle"));
        // The row count includes the day header, while keptCount() counts plays only. With no hits
        // the header disappears too, so the list has no rows at all.
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(list.keptCount(), 1);
        list.setQuery(QStringLiteral("nothing like it"));
        QCOMPARE(list.rowCount(), 0);
    }

    void timesAreHoursAndMinutesInEveryLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C") << QLocale::c();
        QTest::newRow("POSIX") << QLocale(QStringLiteral("POSIX"));
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("fi_FI") << QLocale(QLocale::Finnish, QLocale::Finland);
        QTest::newRow("ko_KR") << QLocale(QLocale::Korean, QLocale::SouthKorea);
    }
    void timesAreHoursAndMinutesInEveryLocale() {
        QFETCH(QLocale, locale);
        HistoryList list(QTimeZone("UTC"), locale);
        // The time is 15:41:27. Hour style and separator differ between the locales, so the checks
        // look only for the minutes 41 and for the absence of the seconds 27.
        list.setHistory(playsAt({june4 + 15 * 3600 + 41 * 60 + 27}));
        const QString time = list.index(1, 0).data(HistoryList::TimeTextRole).toString();
        QVERIFY2(time.contains(QStringLiteral("41")), qPrintable(time));
        QVERIFY2(!time.contains(QStringLiteral("27")), qPrintable(time));
    }

    void theKeyboardReachesTheCurrentRowsButtons() {
        ViewRig rig;
        AppModel& m = rig.make();
        fillHistory(m, severalDays(rig.clock.now()));
        HistoryScreen screen(m);
        screen.resize(750, 500);
        screen.show();
        screen.activateWindow();
        // Focus moves only in an active window, and the whole test depends on focus.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QListView& view = screen.view();
        // Real buttons laid over the parts drawn in the current row. They give the keyboard and
        // assistive technology something to reach, as painted parts cannot take the focus.
        auto* music = screen.findChild<QAbstractButton*>(QStringLiteral("rowMusicButton"));
        auto* copy = screen.findChild<QAbstractButton*>(QStringLiteral("rowCopyButton"));
        QVERIFY(music && copy);

        // Tabbing in lands on the first day's header, which has no buttons; Down goes to its first song.
        view.setFocus(Qt::TabFocusReason);
        QVERIFY(!music->isVisible());
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(screen.list().playAt(view.currentIndex())->song.title, std::string("Eple"));
        QVERIFY(music->isVisible() && copy->isVisible());
        const auto parts =
            HistoryRowDelegate::layout(view.visualRect(view.currentIndex()), screen.delegate().musicLabel());
        // The row layout is in viewport coordinates and the buttons are placed in the screen's, so
        // the rectangles are shifted by the viewport's origin before they are compared.
        const QPoint offset = view.viewport()->mapTo(&screen, QPoint(0, 0));
        // Over the parts the row draws, with room for a focus ring.
        QCOMPARE(music->geometry().center(), parts.music.translated(offset).center());
        QVERIFY(music->geometry().contains(parts.music.translated(offset)));
        QCOMPARE(copy->geometry().center(), parts.copy.translated(offset).center());
        QVERIFY(copy->geometry().contains(parts.copy.translated(offset)));

        // After the list come the row's two buttons, named for assistive technology.
        QTest::keyClick(&view, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), music);
        QCOMPARE(music->accessibleName(), QStringLiteral("Search on Apple Music"));
        QVERIFY(grabs::saveLightAndDark(screen, QStringLiteral("history-keyboard-on-a-row")));
        // The picture above is taken in both themes, and switching must not take the focus from
        // the button, or the key press below would no longer match what the user sees.
        QCOMPARE(QApplication::focusWidget(), music);
        QTest::keyClick(music, Qt::Key_Space);
        QCOMPARE(rig.desktop.opened.size(), size_t(1));
        QVERIFY(rig.desktop.opened[0].toString().contains(QStringLiteral("Eple")));
        QTest::keyClick(music, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), copy);
        QCOMPARE(copy->accessibleName(), QStringLiteral("Copy Song Name"));
        QTest::keyClick(copy, Qt::Key_Space);
        // Artist and title are joined by an en dash with a space on each side.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Röyksopp – Eple"));
        QStringList buttons;
        // A std::function is used because the lambda has to call itself for the children.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            // Reads the names as a screen reader would find them, and passes over invisible
            // buttons so that a hidden one cannot satisfy the checks.
            if (node->role() == QAccessible::Button && node->state().invisible == false)
                buttons << node->text(QAccessible::Name);
            for (int i = 0; i < node->childCount(); ++i)
                if (QAccessibleInterface* child = node->child(i)) walk(child);
        };
        walk(QAccessible::queryAccessibleInterface(&screen));
        QVERIFY2(buttons.contains(QStringLiteral("Search on Apple Music")), qPrintable(buttons.join(u'|')));
        QVERIFY2(buttons.contains(QStringLiteral("Copy Song Name")), qPrintable(buttons.join(u'|')));

        // Back in the list the buttons follow the current row, also when a new song comes in.
        QTest::keyClick(copy, Qt::Key_Backtab);
        QTest::keyClick(music, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), &view);
        QTest::keyClick(&view, Qt::Key_Down);
        // The new song goes in on top and pushes the others down. The current row must stay with
        // its song and not with its number. The station is dereferenced directly, so the rig's
        // catalog has to hold s1.
        m.editLibrary([&](Library& lib) {
            lib.recordSong(Song("New", "Arrival"), *m.stationForID("s1"), rig.clock.now());
        });
        QCOMPARE(screen.list().playAt(view.currentIndex())->song.title, std::string("Morning News Jingle"));
        // Retries while events are handled, since the buttons may reach the new row position only
        // after the view has been laid out again.
        QTRY_COMPARE(
            copy->geometry().center(),
            HistoryRowDelegate::layout(view.visualRect(view.currentIndex()), screen.delegate().musicLabel())
                .copy.translated(offset)
                .center());
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Morning News Jingle"));
    }

    void aLargeFontKeepsTheTimesWhole() {
        // The font is set for the whole application, so the old one is kept here and put back at
        // the end.
        const QFont saved = QApplication::font();
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
            // The layout takes no locale argument, so the default locale is changed along with the
            // one used for the text. It is set back to US English after the loop.
            QLocale::setDefault(locale);
            const QFontMetrics metrics(TextStyle::font(TextStyle::Style::body));
            const auto parts =
                HistoryRowDelegate::layout(QRect(0, 0, 750, 40), QStringLiteral("Search on Apple Music"));
            // Each time as text has to fit the column the layout reserves, whether the locale adds
            // AM and PM or counts to 24.
            for (const QTime time : {QTime(2, 59, 45), QTime(12, 58), QTime(23, 59, 59)}) {
                const QString text = shortTime(time, locale);
                QVERIFY2(metrics.horizontalAdvance(text) <= parts.time.width(),
                         qPrintable(QStringLiteral("%1 in %2").arg(text).arg(parts.time.width())));
            }
        }
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The screen at its smallest beside the sidebar, light and dark.
        ViewRig rig;
        AppModel& m = rig.make();
        fillHistory(m, severalDays(rig.clock.now()));
        HistoryScreen screen(m);
        screen.resize(980 - 230, 560);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(grabs::saveLightAndDark(screen, QStringLiteral("history-14pt-750x560")));
        QApplication::setFont(saved);
    }

    // Export and Clear act on the whole history, so they depend on whether there is any and ignore
    // the search. The empty page depends on what the search leaves.
    void buttonsFollowTheWholeHistoryAndEmptyStateTheSearch() {
        ViewRig rig;
        AppModel& m = rig.make();
        HistoryScreen screen(m);
        QPushButton* exportButton = button(screen, "exportHistory");
        QPushButton* clear = button(screen, "clearHistory");
        QCOMPARE(clear->text(), QStringLiteral("Clear\u2026"));
        QVERIFY(!exportButton->isEnabled());
        QVERIFY(!clear->isEnabled());
        QVERIFY(showsEmptyState(screen));

        fillHistory(m, severalDays(rig.clock.now()));
        QVERIFY(exportButton->isEnabled());
        QVERIFY(clear->isEnabled());
        QVERIFY(!showsEmptyState(screen));

        auto* search = screen.findChild<QLineEdit*>(QStringLiteral("historySearch"));
        QCOMPARE(search->placeholderText(), QStringLiteral("Search songs, artists, stations"));
        search->setText(QStringLiteral("no such song anywhere"));
        QVERIFY(showsEmptyState(screen));
        QVERIFY(exportButton->isEnabled());
        QVERIFY(clear->isEnabled());
        // A query of separators alone counts as no query, so all seven plays return and the list
        // is back.
        search->setText(QStringLiteral(" , "));
        QVERIFY(!showsEmptyState(screen));
        QCOMPARE(screen.list().keptCount(), 7);

        // A song heard while the screen shows is listed at once, on top.
        search->clear();
        m.editLibrary([&](Library& lib) {
            lib.recordSong(Song("New Artist", "Brand New"), *m.stationForID("s1"), rig.clock.now());
        });
        // The new song is looked for below the day header, which comes before it in the list.
        QCOMPARE(screen.list().playAt(firstPlayRow(screen.list()))->song.title, std::string("Brand New"));
    }

    void clearAsksFirstAndSavesASecondLater() {
        ViewRig rig;
        AppModel& m = rig.make(true);
        fillHistory(m, severalDays(rig.clock.now()));
        // Lets the first save happen, so the file holds seven plays before anything is cleared.
        // The later checks compare against this state.
        rig.timers.advance(AppModel::saveDelay);
        LibraryStore store(rig.libraryPath().string());
        QCOMPARE(store.load().history.size(), size_t(7));

        HistoryScreen screen(m);
        screen.resize(750, 500);
        screen.show();
        QPushButton* clear = button(screen, "clearHistory");

        clear->click();
        // click() returns while the box is still open, so the box must not block in a loop of its
        // own. confirmation() gives null again once it has been answered.
        QMessageBox* box = screen.confirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Clear the whole song history?"));
        box->button(QMessageBox::Cancel)->click();
        QVERIFY(!screen.confirmation());
        QCOMPARE(m.library().history.size(), size_t(7));

        // Asks a second time after Cancel, which shows that the first answer left the button
        // usable. The box is fetched again because the earlier pointer belongs to a closed one.
        clear->click();
        box = screen.confirmation();
        QVERIFY(box);
        auto* confirm = box->findChild<QPushButton*>(QStringLiteral("confirmClearHistory"));
        QCOMPARE(confirm->text(), QStringLiteral("Clear History"));
        confirm->click();
        // The model and the screen change at once, while the file follows later.
        QVERIFY(m.library().history.empty());
        QVERIFY(!clear->isEnabled());
        QVERIFY(!button(screen, "exportHistory")->isEnabled());
        QVERIFY(showsEmptyState(screen));
        // Stops one millisecond short of the delay, when the file must still hold the seven plays.
        // The next millisecond completes it and the empty history is written.
        rig.timers.advance(AppModel::saveDelay - std::chrono::milliseconds(1));
        QCOMPARE(store.load().history.size(), size_t(7));
        rig.timers.advance(std::chrono::milliseconds(1));
        QVERIFY(store.load().history.empty());
    }

    void rowButtonsCopyAndOpenTheSong() {
        ViewRig rig;
        AppModel& m = rig.make();
        auto plays = severalDays(rig.clock.now());
        fillHistory(m, plays);
        HistoryScreen screen(m);
        screen.resize(750, 500);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        HistoryList& list = screen.list();
        // Row 0 is the header of today's group, so the newest song is in row 1 and the jingle
        // without an artist in row 2.
        const QModelIndex first = list.index(1, 0);
        QCOMPARE(list.playAt(first)->song.title, std::string("Eple"));
        clickPart(screen, first, false);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Röyksopp – Eple"));
        // Without an artist the title alone.
        clickPart(screen, list.index(2, 0), false);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Morning News Jingle"));

        // Both clicks so far were on the copy part, so no link may have been opened. The next
        // click on the same row must open exactly one.
        QVERIFY(rig.desktop.opened.empty());
        clickPart(screen, first, true);
        QCOMPARE(rig.desktop.opened.size(), size_t(1));
        QVERIFY(rig.desktop.opened[0].toString().contains(QStringLiteral("Eple")));
    }

    // Saves three states, empty, filled and without hits, for two sizes in two themes, which makes
    // twelve pictures. As a function, the slot's name does not get in the way of the grabs
    // namespace in front of ::.
    void grabs() {
        ViewRig rig;
        AppModel& m = rig.make();
        for (const bool dark : {false, true}) {
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
            for (const QSize size : {QSize(750, 560), QSize(1050, 760)}) {
                const QString sized =
                    QStringLiteral("%1-%2x%3").arg(suffix).arg(size.width()).arg(size.height());
                // One model serves every round, so the plays of the round before have to go before
                // the empty page can be shown.
                fillHistory(m, {});
                {
                    // The inner scope destroys this screen before the history is filled, so only
                    // one screen at a time follows the model.
                    HistoryScreen screen(m);
                    screen.resize(size);
                    screen.show();
                    QVERIFY(QTest::qWaitForWindowExposed(&screen));
                    QVERIFY(grabs::save(screen, QStringLiteral("history-empty-%1.png").arg(sized)));
                }
                fillHistory(m, severalDays(rig.clock.now()));
                HistoryScreen screen(m);
                screen.resize(size);
                screen.show();
                QVERIFY(QTest::qWaitForWindowExposed(&screen));
                QVERIFY(grabs::save(screen, QStringLiteral("history-days-%1.png").arg(sized)));
                // No play contains "zzz", so this shows the empty page of a search while the
                // history itself is full.
                screen.findChild<QLineEdit*>(QStringLiteral("historySearch"))->setText(QStringLiteral("zzz"));
                QVERIFY(grabs::save(screen, QStringLiteral("history-no-hits-%1.png").arg(sized)));
            }
        }
        grabs::useFusion(grabs::lightPalette());
    }
};

QTEST_MAIN(HistoryScreenTest)
#include "HistoryScreen_test.moc"
