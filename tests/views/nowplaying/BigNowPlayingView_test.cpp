/*
 * Tests the big now-playing window at two levels. The static helpers that pick earlier plays and
 * format their details are called directly, mostly with data tables, and need no window. The other
 * tests show a real view over a model from ViewRig, change the player, the library or the theme,
 * and then read child widgets by object name to see what reached the screen. Each of those tests
 * builds its own rig, so no playback or history carries over; only the animation switch and the
 * palette, set once at the start, are shared. Several also save a picture of the view under a
 * fixed file name.
 */
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include "app/WindowRegistry.h"
#include "app/views/nowplaying/BigNowPlayingView.h"
#include "app/views/nowplaying/PlayerControls.h"
#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/FitLabel.h"
#include "app/views/toolkit/OneLineLabel.h"
#include "app/views/toolkit/TimeOfDay.h"
#include "support/GrabSheet.h"
#include "support/OffscreenScreen.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;
using Kind = Player::State::Kind;

namespace {

// Only the id varies, and the name and URL are built from it. The country, codec and bitrate are
// fixed because the details line checked later, "Japan · AAC · 64 kbps", is made from them.
Station station(const std::string& id) {
    return testStation({.id = id,
                        .name = "Radio " + id,
                        .url = "https://stream.example/" + id,
                        .country = "Japan",
                        .countryCode = "JP",
                        .codec = "AAC",
                        .bitrate = 64,
                        .lastCheckOK = true});
}

// The default artist "A" matters to the tables below: a play given only a title counts as the same
// song as Song("A", title). Pass std::nullopt for a play with no artist.
SongPlay play(const std::string& stationID, const std::string& title, std::optional<std::string> artist = "A",
              int minute = 0) {
    SongPlay p;
    p.song = Song(std::move(artist), title);
    p.stationID = stationID;
    p.stationName = "Radio " + stationID;
    // Calls in these tests leave minute at 0, so all plays carry the same time. Expected orders
    // therefore rest on position in the history, newest at the front, and not on sorting by time.
    p.heard = Date(std::chrono::minutes(29'000'000 + minute));
    return p;
}

// Reduces plays to titles in their given order, so one comparison checks both which plays were
// kept and how they are ordered.
std::vector<std::string> titles(const std::vector<SongPlay>& plays) {
    std::vector<std::string> out;
    for (const SongPlay& p : plays) out.push_back(p.song.title);
    return out;
}

// A shown view with its model, for tests that look at widgets. Member order matters: m comes from
// rig and view is built on m, so they must be initialised in this order, and the view is destroyed
// before the rig.
struct Big {
    ViewRig rig;
    AppModel& m = rig.make();
    BigNowPlayingView view{m};

    Big() {
        view.show();
        // A failing QVERIFY returns only from the function it stands in, here the constructor. The
        // test is marked as failed, but its body still runs on.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    template <class T>
    T* child(const char* name) {
        // Needs both the type and the object name to match, and gives null otherwise. Callers use
        // the result at once, so renaming a widget in the view means changing the name here too.
        return view.findChild<T*>(QString::fromLatin1(name));
    }
    void grab(const QString& name) {
        // Lets pending layout and paint events run first, so the picture shows the state the test
        // has just set.
        QCoreApplication::processEvents();
        QVERIFY(grabs::save(view, name));
    }
};

}  // namespace

class BigNowPlayingViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Runs once before all tests. With animations off, a test can read a widget straight after
        // a change instead of waiting for a transition to end.
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    void earlierPlaysKeepTheStationsOtherSongs_data() {
        QTest::addColumn<bool>("withStation");
        QTest::addColumn<std::optional<Song>>("current");
        QTest::addColumn<std::vector<SongPlay>>("history");
        QTest::addColumn<std::vector<std::string>>("expected");

        // History alone is not enough: without a station the list is empty, even though a play of
        // "s1" exists.
        QTest::newRow("no station") << false << std::optional<Song>()
                                    << std::vector<SongPlay>{play("s1", "One")} << std::vector<std::string>{};
        QTest::newRow("no song: every play of the station, newest first")
            << true << std::optional<Song>()
            << std::vector<SongPlay>{play("s1", "Three"), play("s2", "Other"), play("s1", "Two"),
                                     play("s1", "One")}
            << std::vector<std::string>{"Three", "Two", "One"};
        // All three plays of "Now" by "A" go, not just the newest, which leaves "Before".
        QTest::newRow("the current song left out, every hearing of it")
            << true << std::optional<Song>(Song("A", "Now"))
            << std::vector<SongPlay>{play("s1", "Now"), play("s1", "Before"), play("s1", "Now"),
                                     play("s1", "Now")}
            << std::vector<std::string>{"Before"};
        // Songs are compared by artist as well as title. The current song is by "A", so "Now" by
        // "B" and "Now" without an artist both stay.
        QTest::newRow("same title, other artist stays")
            << true << std::optional<Song>(Song("A", "Now"))
            << std::vector<SongPlay>{play("s1", "Now", "B"), play("s1", "Now", std::nullopt)}
            << std::vector<std::string>{"Now", "Now"};
        // Two missing artists count as equal, so the first play is the current song and is
        // dropped, while the one by "A" stays.
        QTest::newRow("no artist equals no artist")
            << true << std::optional<Song>(Song(std::nullopt, "Now"))
            << std::vector<SongPlay>{play("s1", "Now", std::nullopt), play("s1", "Now", "A")}
            << std::vector<std::string>{"Now"};
        std::vector<SongPlay> ten;
        // Counts down so that "Song 10" is at the front as the newest. The limit of 8 then keeps
        // 10 to 3 and drops "Song 2" and "Song 1".
        for (int i = 10; i >= 1; --i) ten.push_back(play("s1", "Song " + std::to_string(i)));
        QTest::newRow("the first 8 only")
            << true << std::optional<Song>() << ten
            << std::vector<std::string>{"Song 10", "Song 9", "Song 8", "Song 7",
                                        "Song 6",  "Song 5", "Song 4", "Song 3"};
        // Station ids must match whole and in case: neither "s1x" nor "S1" passes for "s1".
        QTest::newRow("other stations left out, the same song too")
            << true << std::optional<Song>(Song("A", "Now"))
            << std::vector<SongPlay>{play("s2", "Earlier"), play("s1x", "Earlier"), play("S1", "Earlier")}
            << std::vector<std::string>{};
    }

    void earlierPlaysKeepTheStationsOtherSongs() {
        QFETCH(bool, withStation);
        QFETCH(std::optional<Song>, current);
        QFETCH(std::vector<SongPlay>, history);
        QFETCH(std::vector<std::string>, expected);
        std::optional<Station> playing;
        if (withStation) playing = station("s1");
        QCOMPARE(titles(BigNowPlayingView::earlierPlays(history, playing, current)), expected);
    }

    void shortTimeIsHoursAndMinutes_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C") << "C"
                           << "21:07";
        QTest::newRow("German") << "de_DE"
                                << "21:07";
        QTest::newRow("US English") << "en_US"
                                    << "9:07 PM";
    }

    void shortTimeIsHoursAndMinutes() {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // The 42 seconds are dropped, not rounded up: the expected minute stays 07.
        QString shown = shortTime(QTime(21, 7, 42), QLocale(locale));
        // Some locale data puts a narrow no-break space (U+202F) before "PM". Turning it into a
        // plain space lets the same expected text hold with either form.
        shown.replace(QChar(0x202f), u' ');
        QCOMPARE(shown, expected);
    }

    void playDetailsJoinArtistAndTime() {
        const SongPlay withArtist = play("s1", "T", "Nina Simone");
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(withArtist.heard.time_since_epoch())
                .count();
        // The expected time goes through local time just as a user would read it, so the test
        // doesn't depend on the time zone of the machine. A fixed text such as "21:07" would.
        const QString time = shortTime(QDateTime::fromMSecsSinceEpoch(ms).time());
        QCOMPARE(BigNowPlayingView::playDetails(withArtist), QStringLiteral("Nina Simone · ") + time);
        // Without an artist, the time alone and no separator.
        QCOMPARE(BigNowPlayingView::playDetails(play("s1", "T", std::nullopt)), time);
    }

    void nothingPlayingShowsOnlyTheHeadingBeside() {
        Big b;
        QVERIFY(b.child<QLabel>("bigNothingPlaying")->isVisible());
        QCOMPARE(b.child<QLabel>("bigNothingPlaying")->text(), QStringLiteral("Nothing playing"));
        QVERIFY(!b.child<QLabel>("bigLive")->isVisible());
        QVERIFY(!b.child<FitLabel>("bigSongTitle")->isVisible());
        QVERIFY(b.child<PlayerControls>("playerControls")->isVisible());
        QCOMPARE(b.child<QToolButton>("playPause")->iconSize(), QSize(56, 56));
        QVERIFY(b.child<QLabel>("bigEarlierHeading")->isVisible());
        // The heading stays although there are no entries under it, and the column keeps its width
        // of 300.
        QCOMPARE(b.view.findChildren<QWidget*>("earlierPlay").size(), 0);
        QCOMPARE(b.child<QWidget>("bigEarlier")->width(), 300);
        // Dark whatever the desktop, drawn in white.
        QCOMPARE(b.view.palette().color(QPalette::WindowText), QColor(Qt::white));
        b.grab("bignowplaying-nothing.png");
    }

    void aStationWithoutSongIsLive() {
        Big b;
        b.m.editLibrary([](Library& l) {
            // Each play goes in at the front, so the history ends up newest first: "Elsewhere",
            // then "Song 10" down to "Song 1".
            for (int i = 1; i <= 10; ++i)
                l.history.insert(l.history.begin(), play("s1", "Song " + std::to_string(i)));
            l.history.insert(l.history.begin(), play("s2", "Elsewhere"));
        });
        b.m.player().setStation(station("s1"));
        // No song is set, only a station that is playing. That is the case in which "Live" stands
        // where the title would be.
        b.m.player().setState({Kind::playing, {}});
        QVERIFY(b.child<QLabel>("bigLive")->isVisible());
        QCOMPARE(b.child<QLabel>("bigLive")->text(), QStringLiteral("Live"));
        QVERIFY(!b.child<QLabel>("bigNothingPlaying")->isVisible());
        QCOMPARE(b.child<OneLineLabel>("bigStationName")->fullText(), QStringLiteral("Radio s1"));
        QCOMPARE(b.child<OneLineLabel>("bigStationDetails")->fullText(),
                 QStringLiteral("🇯🇵 Japan · AAC · 64 kbps"));
        const auto entries = b.view.findChildren<OneLineLabel*>("earlierTitle");
        // Of the eleven plays, "Elsewhere" belongs to s2 and the two oldest of s1 fall past the
        // limit, so 8 remain and "Song 10" leads.
        QCOMPARE(entries.size(), 8);
        QCOMPARE(entries.front()->fullText(), QStringLiteral("Song 10"));
        // The theme changes while the window is open, so this also checks that the view picks up a
        // new accent without being rebuilt.
        for (const Theme theme : {Theme(Theme::midnight), Theme(Theme::sunset)}) {
            b.m.setTheme(theme);
            QCOMPARE(b.view.palette().color(QPalette::Highlight), theme.accent());
            b.grab(QStringLiteral("bignowplaying-live-%1.png").arg(theme.rawValue()));
        }
    }

    void aSongTitleShrinksBeforeItIsCut() {
        Big b;
        b.m.setTheme(Theme::ocean);
        b.m.player().setStation(station("s1"));
        b.m.player().setState({Kind::playing, {}});
        b.m.player().setSong(Song("Short Artist", "Blue"));
        auto* title = b.child<FitLabel>("bigSongTitle");
        QVERIFY(title->isVisible());
        QVERIFY(b.child<OneLineLabel>("bigSongArtist")->isVisible());
        // A short title keeps the full size of 64 pixels. The steps below go from there to a
        // shrunk title and then to one at the lower limit of 32.
        QCOMPARE(title->fittedPixelSize(title->width()), 64);

        const QString longTitle =
            QStringLiteral("A Rather Long Song Title That Needs Three Lines At Full Size");
        b.m.player().setSong(Song("The Orchestra of the Very Long Name", longTitle.toStdString()));
        // The label's width is an input to the fit, so the layout has to settle before it is read.
        QCoreApplication::processEvents();
        const int px = title->fittedPixelSize(title->width());
        QVERIFY2(px < 64 && px >= 32, qPrintable(QString::number(px)));
        QVERIFY2(title->lineCount(title->width(), px) <= 2, qPrintable(QString::number(px)));
        // Shows that the shrinking was needed: at 64 the same title would take more than two lines
        // at this width.
        QVERIFY(title->lineCount(title->width(), 64) > 2);
        b.grab("bignowplaying-longtitle-ocean.png");
        b.m.setTheme(Theme::forest);
        b.grab("bignowplaying-longtitle-forest.png");

        // Too long even at half size: drawn at 32 on two lines, the rest cut.
        b.m.player().setSong(
            Song(std::nullopt, (longTitle + u' ' + longTitle + u' ' + longTitle).toStdString()));
        QCoreApplication::processEvents();
        QCOMPARE(title->fittedPixelSize(title->width()), 32);
        // This song has no artist, so the artist line must hide again after being shown for the
        // songs before.
        QVERIFY(!b.child<OneLineLabel>("bigSongArtist")->isVisible());
        // The label may be at most two lines high at 32 pixels. The metrics come from a copy of
        // the label's own font, so the bound follows whatever family and weight it uses.
        QVERIFY(title->height() <= 2 * QFontMetrics([&] {
                                           QFont f = title->font();
                                           f.setPixelSize(32);
                                           return f;
                                       }())
                                           .lineSpacing());
        b.grab("bignowplaying-cut-forest.png");
    }

    void openingTwiceGivesOneWindow() {
        ViewRig rig;
        AppModel& m = rig.make();
        // Declared before the registry because the opener below holds references to window and m,
        // which must live as long as the registry can call it.
        std::unique_ptr<BigNowPlayingView> window;
        WindowRegistry registry;
        registry.add(WindowRegistry::nowPlaying, [&] { BigNowPlayingView::open(window, m); });
        QVERIFY(registry.open(WindowRegistry::nowPlaying));
        BigNowPlayingView* first = window.get();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->objectName(), QStringLiteral("nowplaying"));
        QCOMPARE(first->windowTitle(), QStringLiteral("Now Playing"));
        QCOMPARE(first->minimumSize(), QSize(820, 520));
        QCOMPARE(first->size(), QSize(1200, 720));
        m.player().setStation(station("s1"));
        m.player().setState({Kind::playing, {}});
        // Closing must only hide the window, not delete it: first is used again below, and the
        // second opening has to show that same object.
        first->close();
        QVERIFY(!first->isVisible());
        m.openBigMode();
        QVERIFY(registry.open(WindowRegistry::nowPlaying));
        QCOMPARE(window.get(), first);
        QVERIFY(first->isVisible());
        // Closing it did not stop playback.
        QCOMPARE(m.player().state().kind, Kind::playing);
    }
};

// A screen with room for the window at its default size.
TOLVANE_TEST_MAIN_ON_SCREEN(BigNowPlayingViewTest, 1920, 1200)
#include "BigNowPlayingView_test.moc"
