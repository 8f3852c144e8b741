/*
 * Checks the bar that shows the player's station, song and state and carries the playback,
 * favourite, volume and output controls. Most tests use the Bar fixture, which puts a
 * NowPlayingBar in a small shown window over a ViewRig model; the last one looks at the bar inside
 * a real MainWindow. Tests set the player's state directly or click the bar's widgets, then
 * compare what the widgets show with what the player, the library, the desktop and the engine log
 * recorded. Several also save light and dark grabs, named after the data row or window size.
 */
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>

#include "app/WindowRegistry.h"
#include "app/views/nowplaying/AudioOutputButton.h"
#include "app/views/nowplaying/NowPlayingBar.h"
#include "app/views/nowplaying/PlayerControls.h"
#include "app/views/nowplaying/StatusLine.h"
#include "app/views/nowplaying/VolumeSlider.h"
#include "app/views/shell/MainWindow.h"
#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/OneLineLabel.h"
#include "app/views/toolkit/Tint.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;
using Kind = Player::State::Kind;

// Needed for Kind to be a test data column: addColumn and QFETCH carry values through Qt's
// meta-type system.
Q_DECLARE_METATYPE(Kind)

namespace {

// Codec and bitrate are filled in because the status line falls back to them as "MP3 · 128 kbps"
// when there is no song, and the country code gives the flag. Only the homepage varies between
// tests.
Station jazzStation(const std::string& homepage = "https://jazz.example/") {
    return testStation({.id = "jazz",
                        .name = "Jazz & Blues Radio",
                        .url = "https://stream.example/jazz",
                        .homepage = homepage,
                        .country = "Germany",
                        .countryCode = "DE",
                        .codec = "MP3",
                        .bitrate = 128,
                        .lastCheckOK = true});
}

// The bar over a model with a small catalog, on screen in a window of its own.
struct Bar {
    // The rig comes first and so outlives the host window and the bar, which refer to its model.
    ViewRig rig;
    AppModel& m = rig.make();
    QWidget host;
    // Owned by the host as its parent widget, so the raw pointer is never deleted here.
    NowPlayingBar* bar = new NowPlayingBar(m, nullptr, &host);

    // The height follows the bar's own size hint, so only the width is a choice. The host has to
    // be on screen because isVisible is false for any widget whose window isn't shown, and many
    // checks depend on it.
    explicit Bar(int width = 760) {
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        host.resize(width, bar->sizeHint().height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    Player& player() { return m.player(); }
    // Finds by type and object name, and a base class will do: asking for a QToolButton also finds
    // the AudioOutputButton. The result is null when nothing matches.
    template <class T>
    T* child(const char* name) {
        return bar->findChild<T*>(QString::fromLatin1(name));
    }
    // Puts the player straight into a state without any streaming, then runs pending events so
    // that the caller reads an updated bar. Leaving out the song clears the one from before.
    void show(const Station& station, Player::State state, std::optional<Song> song = std::nullopt) {
        player().setStation(station);
        player().setSong(std::move(song));
        player().setState(std::move(state));
        QCoreApplication::processEvents();
    }
};

}  // namespace

class NowPlayingBarTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Without animations a widget has its final look as soon as a change is applied, which the
        // immediate checks and the grabs count on.
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    // Without a station the hint takes the place of icon, name column and heart, while playback,
    // volume, output and big-window controls stay usable.
    void nothingInThePlayerShowsTheHintAndTheControls() {
        Bar b;
        QVERIFY(b.child<QWidget>("nowPlayingHint")->isVisible());
        QCOMPARE(b.child<QLabel>("nowPlayingHintText")->text(),
                 QStringLiteral(
                     "Pick a station to play. Return or a double-click plays it; Ctrl+K finds anything."));
        QVERIFY(!b.child<QWidget>("nowPlayingColumn")->isVisible());
        QVERIFY(!b.child<QWidget>("nowPlayingIcon")->isVisible());
        QVERIFY(b.child<PlayerControls>("playerControls")->isVisible());
        QVERIFY(!b.child<QToolButton>("favoriteButton")->isVisible());
        QVERIFY(b.child<QSlider>("volume")->isVisible());
        QVERIFY(b.child<QToolButton>("audioOutput")->isVisible());
        QVERIFY(b.child<QToolButton>("bigNowPlaying")->isVisible());
        QCOMPARE(b.child<QToolButton>("bigNowPlaying")->accessibleName(), QStringLiteral("Big Now Playing"));
        // On Linux the button picks an audio output.
        QCOMPARE(b.child<QToolButton>("audioOutput")->accessibleName(), QStringLiteral("Audio Output"));
        QCOMPARE(b.child<QToolButton>("audioOutput")->toolTip(), QStringLiteral("Audio Output"));
        QCOMPARE(b.child<QToolButton>("audioOutput")->size(), QSize(26, 22));
        QVERIFY(grabs::saveLightAndDark(b.host, "nowplayingbar-nothing"));
    }

    // The rows spell out the precedence: connecting, paused and failed each have a text of their
    // own that wins over a song, so an old title isn't shown while a new stream connects. When
    // playing or idle, the song comes first, then the stream's format.
    void statusLineFollowsThePlayer_data() {
        QTest::addColumn<bool>("withStation");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("withSong");
        QTest::addColumn<QString>("text");
        // The tone travels as an int, which Qt Test handles without a meta-type declaration, and
        // is cast back to StatusLine::Tone in the test.
        QTest::addColumn<int>("tone");
        const int secondary = int(StatusLine::Tone::secondary);
        const int primary = int(StatusLine::Tone::primary);
        const int warning = int(StatusLine::Tone::warning);
        QTest::newRow("connecting") << true << Kind::connecting << false << "Connecting…" << secondary;
        QTest::newRow("connecting with an old song")
            << true << Kind::connecting << true << "Connecting…" << secondary;
        QTest::newRow("paused") << true << Kind::paused << true << "Paused" << secondary;
        QTest::newRow("failed") << true << Kind::failed << false << "The server answered 404 Not Found."
                                << warning;
        QTest::newRow("playing, song") << true << Kind::playing << true << "Ella – Summertime" << primary;
        QTest::newRow("playing, no song") << true << Kind::playing << false << "MP3 · 128 kbps" << secondary;
        QTest::newRow("idle, station kept") << true << Kind::idle << false << "MP3 · 128 kbps" << secondary;
        QTest::newRow("idle, song") << true << Kind::idle << true << "Ella – Summertime" << primary;
        QTest::newRow("idle, nothing") << false << Kind::idle << false << "" << secondary;
    }

    void statusLineFollowsThePlayer() {
        QFETCH(bool, withStation);
        QFETCH(Kind, kind);
        QFETCH(bool, withSong);
        QFETCH(QString, text);
        QFETCH(int, tone);
        Bar b;
        // Only the failed state carries a description, and the status line shows that text
        // unchanged.
        Player::State state{kind, kind == Kind::failed ? "The server answered 404 Not Found." : ""};
        std::optional<Song> song;
        if (withSong) song = Song("Ella", "Summertime");
        // Set step by step rather than through show, because the last row needs a player that
        // never had a station.
        if (withStation) b.player().setStation(jazzStation());
        b.player().setSong(song);
        b.player().setState(state);
        const StatusLine::Content expected{text, StatusLine::Tone(tone)};
        // The text is compared first on its own because QCOMPARE prints both strings when they
        // differ; the next check then covers the tone as well.
        QCOMPARE(StatusLine::content(b.player()).text, expected.text);
        QVERIFY(StatusLine::content(b.player()) == expected);
        auto* line = b.child<StatusLine>("statusLine");
        // Read without running events in between, so the label must follow the player's changes at
        // once.
        QCOMPARE(line->fullText(), text);
        // Only the warning tone has a colour that is checked exactly. For the other two it is
        // enough that they don't look like a warning.
        if (StatusLine::Tone(tone) == StatusLine::Tone::warning)
            QCOMPARE(line->palette().color(QPalette::WindowText), StatusLine::warningColor());
        else
            QVERIFY(line->palette().color(QPalette::WindowText) != StatusLine::warningColor());
    }

    // The row names end up in the names of the saved grabs, so renaming a row renames its
    // pictures. The "live" row is a playing station that has announced no song.
    void theBarShowsEachStateOfAStation_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("withSong");
        QTest::newRow("connecting") << Kind::connecting << false;
        QTest::newRow("playing") << Kind::playing << true;
        QTest::newRow("live") << Kind::playing << false;
        QTest::newRow("paused") << Kind::paused << true;
        QTest::newRow("failed") << Kind::failed << false;
    }

    void theBarShowsEachStateOfAStation() {
        QFETCH(Kind, kind);
        QFETCH(bool, withSong);
        Bar b;
        std::optional<Song> song;
        if (withSong) song = Song("Ella Fitzgerald & Louis Armstrong", "Summertime");
        b.show(jazzStation(), {kind, kind == Kind::failed ? "The server answered 404 Not Found." : ""}, song);
        QVERIFY(!b.child<QWidget>("nowPlayingHint")->isVisible());
        QVERIFY(b.child<QWidget>("nowPlayingColumn")->isVisible());
        // The ampersand is deliberate test data: Qt's labels and buttons can take it for a
        // keyboard shortcut marker and swallow it, so the name must come through whole.
        QCOMPARE(b.child<OneLineLabel>("nowPlayingName")->fullText(), QStringLiteral("Jazz & Blues Radio"));
        QCOMPARE(b.child<OneLineLabel>("nowPlayingCountry")->fullText(), QStringLiteral("🇩🇪 Germany"));
        QVERIFY(b.child<QToolButton>("favoriteButton")->isVisible());
        QVERIFY(b.child<QToolButton>("stationWebsite")->isVisible());
        QVERIFY(grabs::saveLightAndDark(
            b.host, QStringLiteral("nowplayingbar-%1").arg(QString::fromLatin1(QTest::currentDataTag()))));
    }

    // Connecting counts as active, so the user can already stop an attempt that hasn't produced
    // sound. After a failure the button offers Play again.
    void playPauseShowsPauseWhileActive_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("name");
        QTest::newRow("idle") << Kind::idle << "play.circle.fill"
                              << "Play";
        QTest::newRow("connecting") << Kind::connecting << "pause.circle.fill"
                                    << "Pause";
        QTest::newRow("playing") << Kind::playing << "pause.circle.fill"
                                 << "Pause";
        QTest::newRow("paused") << Kind::paused << "play.circle.fill"
                                << "Play";
        QTest::newRow("failed") << Kind::failed << "play.circle.fill"
                                << "Play";
    }

    void playPauseShowsPauseWhileActive() {
        QFETCH(Kind, kind);
        QFETCH(QString, symbol);
        QFETCH(QString, name);
        Bar b;
        b.show(jazzStation(), {kind, {}});
        auto* button = b.child<QToolButton>("playPause");
        // The symbol's name is kept as a property on the button, which makes the icon testable
        // without comparing pixels.
        QCOMPARE(button->property("symbol").toString(), symbol);
        QCOMPARE(button->accessibleName(), name);
        QCOMPARE(button->iconSize(), QSize(30, 30));
    }

    void controlsCallTheModel() {
        Bar b;
        // Two favourites in a known order, so that the one started from an empty player can be
        // told by its URL.
        b.m.editLibrary([](Library& l) {
            l.addFavorite(testpeers::station("s1", "Station 1"), std::nullopt, {});
            l.addFavorite(testpeers::station("s2", "Station 2"), std::nullopt, {});
        });
        // Never disabled: with nothing in the player the next favourite starts the first one.
        b.child<QToolButton>("nextFavorite")->click();
        QCOMPARE(b.rig.startedURLs().back(), std::string("https://stream.example/s1"));
        QCOMPARE(b.child<QToolButton>("previousFavorite")->accessibleName(),
                 QStringLiteral("Previous Favorite"));
        QCOMPARE(b.child<QToolButton>("nextFavorite")->toolTip(), QStringLiteral("Next favorite"));

        auto* heart = b.child<QToolButton>("favoriteButton");
        // The heart was hidden while the player was empty. It may appear only after events have
        // run, so this check retries instead of looking once.
        QTRY_VERIFY(heart->isVisible());
        QCOMPARE(heart->property("symbol").toString(), QStringLiteral("heart.fill"));
        QCOMPARE(heart->accessibleName(), QStringLiteral("Remove from Favorites"));
        // Removing the favourite must flip both symbol and accessible name at once, though the
        // station stays in the player.
        heart->click();
        QVERIFY(!b.m.library().isFavorite("s1"));
        QCOMPARE(heart->property("symbol").toString(), QStringLiteral("heart"));
        QCOMPARE(heart->accessibleName(), QStringLiteral("Add to Favorites"));

        // The station started above is still connecting or playing, so the same button now pauses
        // it.
        b.child<QToolButton>("playPause")->click();
        QCOMPARE(b.player().state().kind, Kind::paused);

        // The request is a counter, so the test compares the difference and doesn't depend on
        // where it starts.
        const qint64 before = b.m.bigModeRequest();
        b.child<QToolButton>("bigNowPlaying")->click();
        QCOMPARE(b.m.bigModeRequest(), before + 1);
    }

    // Only http and https addresses get a link. Spaces around an address are tolerated, but other
    // schemes such as ftp or javascript hide the link.
    void websiteLinkOnlyForAnOpenableHomepage_data() {
        QTest::addColumn<QString>("homepage");
        QTest::addColumn<bool>("shown");
        QTest::newRow("https") << "https://jazz.example/" << true;
        QTest::newRow("http with spaces") << "  http://jazz.example/live  " << true;
        QTest::newRow("none") << "" << false;
        QTest::newRow("ftp") << "ftp://jazz.example/" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
    }

    void websiteLinkOnlyForAnOpenableHomepage() {
        QFETCH(QString, homepage);
        QFETCH(bool, shown);
        Bar b;
        b.show(jazzStation(homepage.toStdString()), {Kind::playing, {}});
        auto* link = b.child<QToolButton>("stationWebsite");
        QCOMPARE(link->isVisible(), shown);
        QCOMPARE(link->text(), QStringLiteral("Station website"));
        // The country stays in view whether or not there is a link beside it.
        QVERIFY(b.child<OneLineLabel>("nowPlayingCountry")->isVisible());
        if (!shown) return;
        link->click();
        QCOMPARE(b.rig.desktop.opened.size(), std::size_t(1));
        QCOMPARE(b.rig.desktop.opened.front(), QUrl(homepage.trimmed()));
    }

    // The text is flag, space, country. A three-letter code such as DEU yields no flag, but the
    // space stays, which is why the expected text begins with one.
    void countryWithoutATwoLetterCodeHasNoFlag() {
        Station station = jazzStation();
        station.countryCode = "DEU";
        station.country = "Deutschland";
        QCOMPARE(NowPlayingBar::countryText(station), QStringLiteral(" Deutschland"));
        station.countryCode = "";
        station.country = "";
        QCOMPARE(NowPlayingBar::countryText(station), QStringLiteral(" "));
    }

    void sliderEndsWriteExactlyZeroAndOne() {
        Bar b;
        auto* slider = b.child<QSlider>("volume");
        QCOMPARE(slider->accessibleName(), QStringLiteral("Volume"));
        QCOMPARE(slider->width(), 90);
        // The End and Home keys jump straight to the slider's maximum and minimum. Both the
        // player's value and what reached the engine are checked, since either could be off by a
        // rounding step.
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(b.player().volume(), 1.0f);
        QCOMPARE(b.rig.engineLog.volumes.back(), 1.0);
        QTest::keyClick(slider, Qt::Key_Home);
        QCOMPARE(b.player().volume(), 0.0f);
        QCOMPARE(b.rig.engineLog.volumes.back(), 0.0);
        // Dragged to either end by the mouse.
        for (const auto& [x, volume] : {std::pair{slider->width() + 40, 1.0}, std::pair{-40, 0.0}}) {
            // The option is filled in by hand because QSlider's own initStyleOption is protected.
            // It is rebuilt on each pass, as the first drag leaves the handle at the other end.
            QStyleOptionSlider option;
            option.initFrom(slider);
            option.minimum = slider->minimum();
            option.maximum = slider->maximum();
            option.sliderPosition = slider->sliderPosition();
            option.sliderValue = slider->value();
            option.orientation = slider->orientation();
            // The style is asked where the handle is, so that the press lands on it and begins a
            // drag.
            const QPoint handle =
                slider->style()
                    ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
                    .center();
            QTest::mousePress(slider, Qt::LeftButton, {}, handle);
            // Built by hand so that the move carries the held left button, without which the
            // slider would not treat it as a drag. With a width of 90 the x values are 130 and
            // -40, both outside the widget, so the value has to stop at the end of the range.
            QMouseEvent move(QEvent::MouseMove, QPointF(x, handle.y()),
                             slider->mapToGlobal(QPointF(x, handle.y())), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
            QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, handle.y()));
            QCOMPARE(b.rig.engineLog.volumes.back(), volume);
        }
        // The player's volume moves the slider without writing it back, to where the sound
        // server's mixer shows it: an amplitude of 0.125 is half way.
        const std::size_t writes = b.rig.engineLog.volumes.size();
        b.player().setVolume(0.125f);
        // The slider runs to 1000 and holds the cube root of the amplitude: the cube root of 0.125
        // is 0.5, which gives 500.
        QCOMPARE(slider->value(), 500);
        // Exactly one more write, the one made by setVolume itself. A second would mean the slider
        // had sent the value back to the player.
        QCOMPARE(b.rig.engineLog.volumes.size(), writes + 1);
        // The slider moved to 60 % gives the output 0.6³.
        slider->setValue(600);
        // A tolerance is needed because the volume passes through a float, which can't hold 0.216
        // exactly.
        QVERIFY(std::abs(b.rig.engineLog.volumes.back() - 0.216) < 1e-6);
        // Guards the way back: the cube root of the rounded volume must land on 600 again, or the
        // handle would creep while the user moves it.
        QCOMPARE(slider->value(), 600);
    }

    void outputMenuListsSystemDefaultWithoutDevices() {
        Bar b;
        auto* button = b.child<AudioOutputButton>("audioOutput");
        // The menu is filled on request from the engine's current outputs, of which the fake
        // engine has none until a test adds some.
        button->refreshMenu();
        const QList<QAction*> actions = button->outputMenu()->actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.front()->text(), QStringLiteral("System default"));
        QVERIFY(actions.front()->isChecked());
    }

    void choosingAnOutputMovesThePlayer() {
        Bar b;
        b.rig.engineLog.outputs = {{"pulsesink:desk", "Desk Speakers"}, {"pulsesink:hdmi", "HDMI & Co"}};
        auto* button = b.child<AudioOutputButton>("audioOutput");
        button->refreshMenu();
        QList<QAction*> actions = button->outputMenu()->actions();
        // With separators gone the indexes are fixed: 0 is the system default, 1 the desk speakers
        // and 2 the HDMI output.
        actions.removeIf([](QAction* a) { return a->isSeparator(); });
        QCOMPARE(actions.size(), 3);
        // A single ampersand in a menu text marks a shortcut key, so the device name is shown with
        // it doubled. The id passed to the player is untouched.
        QCOMPARE(actions[2]->text(), QStringLiteral("HDMI && Co"));
        actions[2]->trigger();
        QCOMPARE(b.player().audioOutput(), std::string("pulsesink:hdmi"));
        QCOMPARE(b.rig.engineLog.outputChoices, std::vector<std::string>{"pulsesink:hdmi"});

        // Refreshing may replace the actions, so the list is fetched again rather than reusing the
        // old pointers.
        button->refreshMenu();
        actions = button->outputMenu()->actions();
        actions.removeIf([](QAction* a) { return a->isSeparator(); });
        QVERIFY(actions[2]->isChecked());
        QVERIFY(!actions[0]->isChecked());
        // Going back to the default is a choice the engine must hear of too, so the log grows to
        // two entries.
        actions[0]->trigger();
        QCOMPARE(b.rig.engineLog.outputChoices, (std::vector<std::string>{"pulsesink:hdmi", ""}));

        // An output that went away: the default one is marked.
        b.player().setAudioOutput("pulsesink:desk");
        // The player still holds the id of the desk speakers while the engine no longer lists
        // them. The menu shrinks to its one default entry, and that entry carries the mark.
        b.rig.engineLog.outputs.clear();
        button->refreshMenu();
        QCOMPARE(button->outputMenu()->actions().size(), 1);
        QVERIFY(button->outputMenu()->actions().front()->isChecked());
    }

    void longNamesStayOnOneLineWithinTheColumn() {
        // Wide enough that the column's own maximum sets the limit and not the edge of the window.
        Bar b(1400);
        const std::string longName(300, 'W');
        Station station = jazzStation();
        station.name = longName;
        b.show(station, {Kind::playing, {}}, Song(std::string(200, 'A'), std::string(200, 'T')));
        auto* column = b.child<QWidget>("nowPlayingColumn");
        QVERIFY(column->width() <= NowPlayingBar::columnMaximumWidth);
        auto* name = b.child<OneLineLabel>("nowPlayingName");
        // The label keeps the complete name even though the text it draws is cut and ends in an
        // ellipsis, U+2026. Its height equals one line of the font, so the name hasn't wrapped.
        QCOMPARE(name->fullText(), QString::fromStdString(longName));
        QVERIFY(name->text().endsWith(QChar(0x2026)));
        QCOMPARE(name->height(), name->fontMetrics().height());
        QVERIFY(grabs::saveLightAndDark(b.host, "nowplayingbar-long"));
    }

    void mainWindowHostsTheBarAtItsSizes() {
        ViewRig rig;
        AppModel& m = rig.make();
        WindowRegistry registry;
        MainWindow window(m, registry);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The bar is looked up inside its slot, which also proves that the main window put it
        // there.
        auto* bar = window.findChild<QWidget*>("nowPlayingSlot")->findChild<NowPlayingBar*>();
        QVERIFY(bar);
        m.player().setStation(jazzStation());
        m.player().setSong(Song("Ella Fitzgerald", "Summertime"));
        m.player().setState({Kind::playing, {}});
        // Both sizes are copied into the list before the first resize, so the first is the size
        // the window opened with and the second the smallest it allows.
        for (const QSize size : {window.size(), window.minimumSize()}) {
            window.resize(size);
            QCoreApplication::processEvents();
            // Every control of the bar fits in the detail column.
            const QWidget* detail = window.findChild<QWidget*>("detail");
            // The two rectangles use different coordinates, so the bar's is mapped into the detail
            // column before they are compared.
            const QRect inDetail(bar->mapTo(detail, QPoint(0, 0)), bar->size());
            QVERIFY(detail->rect().contains(inDetail));
            auto* big = bar->findChild<QToolButton*>("bigNowPlaying");
            // Checked separately, since a bar that fits its column could still have a button
            // pushed past its own edge.
            QVERIFY(bar->rect().contains(QRect(big->mapTo(bar, QPoint(0, 0)), big->size())));
            QVERIFY(grabs::saveLightAndDark(
                window, QStringLiteral("nowplayingbar-main-%1x%2").arg(size.width()).arg(size.height())));
        }
    }
};

// A class with Q_OBJECT that is defined in a .cpp file needs its generated moc code included in
// that same file, hence the line below.
QTEST_MAIN(NowPlayingBarTest)
#include "NowPlayingBar_test.moc"
