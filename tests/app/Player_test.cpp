/*
 * Checks the player as a state machine between its callers and a media engine. A start raises the
 * generation, gives the engine an address under that number and arms a 15-second timer. The
 * engine's reports carry the number back, wait in the event loop, and count only while it is
 * current: playing ends the timer, a failure empties the engine, and metadata becomes songs. Rig
 * joins the player to a fake engine, timer and settings and records its callbacks; a test sends a
 * report through reports() and calls settle() before it looks.
 */
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

#include "app/Player.h"
#include "kit/base/SettingsStore.h"
#include "support/FakeEngine.h"
#include "tests/support/TestStation.h"

using namespace tolvane;
using testpeers::FakeEngine;
using testpeers::FakeTimer;
using Kind = Player::State::Kind;

Q_DECLARE_METATYPE(tolvane::SettingValue)

namespace {

// A batch with one ICY pair and no ID3 data, which is the second member.
MetadataBatch icy(const std::string& text) {
    return {{{"icy/StreamTitle", text}}, std::nullopt};
}

// A minimal ID3v2.3 tag with TIT2 and TPE1 text frames (ISO-8859-1).
std::vector<uint8_t> id3Tag(const std::string& artist, const std::string& title) {
    std::vector<uint8_t> frames;
    const auto frame = [&frames](const char* id, const std::string& text) {
        // One more than the text, for the encoding byte before it: "Tag Title" has 9 characters
        // and gives 10.
        const uint32_t size = static_cast<uint32_t>(text.size() + 1);
        frames.insert(frames.end(), id, id + 4);
        // Frame sizes in this version are plain big-endian numbers, so 10 becomes 0 0 0 10.
        for (int shift : {24, 16, 8, 0}) frames.push_back(static_cast<uint8_t>(size >> shift));
        // The first two zeros are the frame's flags.
        frames.push_back(0);
        frames.push_back(0);
        frames.push_back(0);  // ISO-8859-1
        frames.insert(frames.end(), text.begin(), text.end());
    };
    frame("TIT2", title);
    frame("TPE1", artist);
    // The identifier, then version 3, revision 0 and no flags.
    std::vector<uint8_t> tag{'I', 'D', '3', 3, 0, 0};
    const auto n = static_cast<uint32_t>(frames.size());
    // Unlike a frame's size, the tag's size puts seven bits in a byte, so that the top bit stays
    // clear: 200 would become 0 0 1 72. It counts the frames without this ten-byte header; "Tag
    // Title" and "Tag Artist" make frames of 20 and 21 bytes, together 41.
    for (int shift : {21, 14, 7, 0}) tag.push_back(static_cast<uint8_t>((n >> shift) & 0x7F));
    tag.insert(tag.end(), frames.begin(), frames.end());
    return tag;
}

// The player with its fake engine, timer and settings, and what its callbacks saw.
struct Rig {
    // Logs and settings stand before the player, which works with them, so that they outlive it.
    FakeEngine::Log engineLog;
    FakeTimer::Log timerLog;
    MemorySettingsStore settings;
    std::unique_ptr<Player> player;
    // Not owned: the engine belongs to the player, and this pointer is good only as long as the
    // player lives.
    FakeEngine* engine = nullptr;
    std::vector<std::string> started;
    std::vector<std::pair<std::string, std::string>> failed;
    std::vector<FailureCause> causes;
    std::vector<Song> songs;
    int nexts = 0;
    int previouses = 0;

    explicit Rig(std::optional<SettingValue> storedVolume = std::nullopt) {
        // Must come before the player is built, because its constructor reads the stored volume.
        if (storedVolume) settings.setValue("volume", *storedVolume);
        auto e = std::make_unique<FakeEngine>(engineLog);
        // Taken before the move, which leaves e empty.
        engine = e.get();
        player = std::make_unique<Player>(settings, std::move(e), std::make_unique<FakeTimer>(timerLog));
        player->onStarted = [this](const Station& s) { started.push_back(s.id); };
        player->onFailed = [this](const Station& s, const std::string& text, FailureCause cause) {
            failed.emplace_back(s.id, text);
            causes.push_back(cause);
        };
        player->onSong = [this](const Song& song, const Station&) { songs.push_back(song); };
    }
    // The listener that the player gave its engine. Calling it puts the test in the engine's
    // place.
    MediaEngine::Listener& reports() { return *engine->listener(); }
    // Reports and remote commands are only queued when they arrive; this runs them. A check made
    // without it still sees the state from before.
    void settle() { QCoreApplication::processEvents(); }
    // Acts like a real timer and does nothing once stopped. Tests of a time-out that comes too
    // late call the stored function themselves instead.
    void fireTimeout() {
        if (timerLog.active) timerLog.armed.back()();
    }
};

}  // namespace

class PlayerTest : public QObject {
    Q_OBJECT

private slots:
    void startConnectsThenPlays() {
        Rig rig;
        QSignalSpy stateSpy(rig.player.get(), &Player::stateChanged);
        rig.player->start(
            testStation(
                {.id = "a", .name = "Alpha FM", .url = "http://a/live", .urlResolved = "http://a/live"}),
            "http://a/resolved");
        QCOMPARE(rig.player->state().kind, Kind::connecting);
        QCOMPARE(rig.player->generation(), int64_t{1});
        // The engine gets the address passed to start, not the station's own, together with the
        // number its reports must repeat.
        QCOMPARE(rig.engineLog.items.back(), (std::pair<std::string, int64_t>{"http://a/resolved", 1}));
        QCOMPARE(rig.engineLog.plays, 1);
        QVERIFY(rig.timerLog.active);
        QCOMPARE(rig.timerLog.delays.back(), std::chrono::milliseconds(15000));

        rig.reports().playing(1);
        QCOMPARE(rig.player->state().kind, Kind::connecting);  // handed over, not applied on the spot
        rig.settle();
        QCOMPARE(rig.player->state().kind, Kind::playing);
        QVERIFY(!rig.timerLog.active);
        QCOMPARE(rig.started, std::vector<std::string>{"a"});
        // A later playing report (after a stall) starts nothing again.
        rig.reports().playing(1);
        rig.settle();
        QCOMPARE(rig.started.size(), size_t{1});
        // Idle to connecting and connecting to playing make two; the repeated playing report adds
        // none.
        QCOMPARE(stateSpy.count(), 2);
    }

    void reportsOfAnEarlierStartAreDropped_data() {
        QTest::addColumn<QString>("report");
        QTest::newRow("playing") << "playing";
        QTest::newRow("failure") << "failure";
        QTest::newRow("metadata") << "metadata";
        QTest::newRow("time-out") << "time-out";
    }
    void reportsOfAnEarlierStartAreDropped() {
        QFETCH(QString, report);
        Rig rig;
        rig.player->start(
            testStation({.id = "a", .name = "Alpha", .url = "http://a", .urlResolved = "http://a"}),
            "http://a");
        rig.player->start(
            testStation({.id = "b", .name = "Beta", .url = "http://b", .urlResolved = "http://b"}),
            "http://b");
        // After two starts the current generation is 2, so the reports with 1 belong to Alpha and
        // must not touch Beta.
        if (report == "playing") rig.reports().playing(1);
        if (report == "failure") rig.reports().failed(1, "Could not connect to the server.");
        if (report == "metadata") rig.reports().metadata(1, icy("StreamTitle='Old - Song';"));
        // The front entry is the function armed for the first start. It is called although the
        // second start has replaced it, as if it had already been on its way.
        if (report == "time-out") rig.timerLog.armed.front()();
        rig.settle();
        QCOMPARE(rig.player->state().kind, Kind::connecting);
        QCOMPARE(rig.player->station()->id, std::string("b"));
        QVERIFY(!rig.player->song());
        QVERIFY(rig.started.empty() && rig.failed.empty() && rig.songs.empty());
    }

    void stopWhileConnectingStaysIdle() {
        Rig rig;
        rig.player->start(
            testStation({.id = "a", .name = "Alpha", .url = "http://a", .urlResolved = "http://a"}),
            "http://a");
        rig.player->stop();
        QCOMPARE(rig.player->state().kind, Kind::idle);
        // An empty address takes the stream away from the engine.
        QCOMPARE(rig.engineLog.items.back().first, std::string());
        QVERIFY(!rig.timerLog.active);
        // The stopped timer's function is called all the same, and a failure follows from the
        // stream that was given up; neither may turn idle into failed.
        rig.timerLog.armed.front()();
        rig.reports().failed(1, "Could not connect to the server.");
        rig.settle();
        QCOMPARE(rig.player->state().kind, Kind::idle);
        QVERIFY(rig.failed.empty());
        QCOMPARE(rig.player->station()->id, std::string("a"));  // kept for toggle
    }

    void toggleWhileConnectingPausesAndTheTimeOutLeavesItPaused() {
        Rig rig;
        rig.player->start(
            testStation({.id = "a", .name = "Alpha", .url = "http://a", .urlResolved = "http://a"}),
            "http://a");
        rig.player->toggle();
        QCOMPARE(rig.player->state().kind, Kind::paused);
        QCOMPARE(rig.engineLog.pauses, 1);
        // A pause keeps the generation, so the number alone would not turn away a late event of
        // this stream. The state has to stay paused all the same.
        QCOMPARE(rig.player->generation(), int64_t{1});
        rig.fireTimeout();
        rig.settle();
        QCOMPARE(rig.player->state().kind, Kind::paused);
        QVERIFY(rig.failed.empty());
    }

    void toggleWhilePausedStartsThePausedAddressAfresh() {
        Rig rig;
        rig.player->start(
            testStation(
                {.id = "a", .name = "Alpha", .url = "http://a/list.pls", .urlResolved = "http://a/list.pls"}),
            "http://a/resolved");
        rig.reports().playing(1);
        rig.reports().metadata(1, icy("StreamTitle='Xavier - Yes';"));
        rig.settle();
        QVERIFY(rig.player->song());
        rig.player->toggle();
        QCOMPARE(rig.player->state().kind, Kind::paused);
        // From paused, toggle makes a new start: the generation goes to 2, the old song is
        // dropped, and the address is the one that was in use, not the station's list.pls.
        rig.player->toggle();
        QCOMPARE(rig.player->state().kind, Kind::connecting);
        QCOMPARE(rig.player->generation(), int64_t{2});
        QVERIFY(!rig.player->song());
        QCOMPARE(rig.engineLog.items.back(), (std::pair<std::string, int64_t>{"http://a/resolved", 2}));
    }

    void toggleInIdleOrFailedStartsTheStationsOwnAddress() {
        Rig rig;
        rig.player->start(
            testStation(
                {.id = "a", .name = "Alpha", .url = "http://a/list.pls", .urlResolved = "http://a/list.pls"}),
            "http://a/resolved");
        rig.reports().failed(1, "The server answered 404 Not Found.");
        rig.settle();
        QCOMPARE(rig.player->state(), Player::State::failed("The server answered 404 Not Found."));
        // After a failure toggle goes back to the station's own address; the resolved one from the
        // first start is not used again.
        rig.player->toggle();
        QCOMPARE(rig.player->state().kind, Kind::connecting);
        QCOMPARE(rig.engineLog.items.back(), (std::pair<std::string, int64_t>{"http://a/list.pls", 2}));
        rig.player->stop();
        rig.player->toggle();
        QCOMPARE(rig.player->state().kind, Kind::connecting);
        // The number is 4 because stop raises it too: start 1, toggle 2, stop 3, toggle 4. Reports
        // of the stopped stream therefore no longer match.
        QCOMPARE(rig.engineLog.items.back(), (std::pair<std::string, int64_t>{"http://a/list.pls", 4}));
    }

    void toggleWithoutStationOnlyRefreshesNowPlaying() {
        Rig rig;
        QSignalSpy nowSpy(rig.player.get(), &Player::nowPlayingChanged);
        QSignalSpy stateSpy(rig.player.get(), &Player::stateChanged);
        // With no station there is nothing to start: engine and state are left alone, and the
        // now-playing signal alone is sent, once.
        rig.player->toggle();
        QCOMPARE(rig.player->state().kind, Kind::idle);
        QCOMPARE(rig.engineLog.plays, 0);
        QCOMPARE(stateSpy.count(), 0);
        QCOMPARE(nowSpy.count(), 1);
    }

    void failuresEndInFailed_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::newRow("engine description") << "engine"
                                            << "Could not connect to the server.";
        // An empty description is replaced by a text of the player's own, so that a failed state
        // has something to show.
        QTest::newRow("no description") << "silent"
                                        << "The stream didn’t answer.";
        QTest::newRow("time-out") << "time-out"
                                  << "The stream didn’t start within 15 seconds.";
    }
    void failuresEndInFailed() {
        QFETCH(QString, how);
        QFETCH(QString, message);
        Rig rig;
        rig.player->start(
            testStation({.id = "a", .name = "Alpha", .url = "http://a", .urlResolved = "http://a"}),
            "http://a");
        // Three ways to fail, of which each row takes one; the checks below are the same for all,
        // because the player has to end up alike.
        if (how == "engine") rig.reports().failed(1, message.toStdString());
        if (how == "silent") rig.reports().failed(1, "");
        if (how == "time-out") rig.fireTimeout();
        rig.settle();
        QCOMPARE(rig.player->state(), Player::State::failed(message.toStdString()));
        QCOMPARE(rig.failed.size(), size_t{1});
        QCOMPARE(rig.failed.front(), (std::pair<std::string, std::string>{"a", message.toStdString()}));
        // The engine is emptied as by a stop, but the station is kept for a later toggle, and the
        // generation stays at 1, which a stop would have raised.
        QCOMPARE(rig.engineLog.items.back().first, std::string());
        QCOMPARE(rig.player->station()->id, std::string("a"));
        QCOMPARE(rig.player->generation(), int64_t{1});
    }

    void failureWhilePlayingCallsOnFailedOnce() {
        Rig rig;
        rig.player->start(
            testStation({.id = "a", .name = "Alpha", .url = "http://a", .urlResolved = "http://a"}),
            "http://a");
        rig.reports().playing(1);
        rig.reports().failed(1, "The server stopped sending audio.");
        // A failure does not raise the generation, so this second report still carries the current
        // number, and the player has to turn it away by other means. Both are queued before either
        // is handled.
        rig.reports().failed(1, "The server stopped sending audio.");
        rig.settle();
        QCOMPARE(rig.player->state(), Player::State::failed("The server stopped sending audio."));
        QCOMPARE(rig.failed.size(), size_t{1});
    }

    // A stream given up shows its station, stopped, without the song it last announced.
    void aFailureClearsTheSongAsStopDoes() {
        Rig rig;
        rig.player->start(
            testStation({.id = "a", .name = "Alpha", .url = "http://a", .urlResolved = "http://a"}),
            "http://a");
        rig.reports().playing(1);
        rig.reports().metadata(1, icy("StreamTitle='Test Artist - Song 1';"));
        rig.settle();
        QVERIFY(rig.player->song());
        rig.reports().failed(1, "The stream broke off and could not be resumed.");
        rig.settle();
        QVERIFY(!rig.player->song());
        const auto& now = rig.player->nowPlaying();
        // The info does not vanish with the stream: the station's name takes the place of the
        // song's title and artist.
        QCOMPARE(now.playbackState, Player::PlaybackState::stopped);
        QCOMPARE(now.info->title, std::string("Alpha"));
        QCOMPARE(now.info->artist, std::string("Alpha"));
    }

    void reportsWithoutStationDoNothing() {
        Rig rig;
        // Before the first start the generation is 0, so the number in these reports matches; the
        // missing station has to stop them.
        rig.reports().playing(0);
        rig.reports().failed(0, "x");
        rig.reports().metadata(0, icy("StreamTitle='A - B';"));
        rig.settle();
        QCOMPARE(rig.player->state().kind, Kind::idle);
        QVERIFY(rig.started.empty() && rig.failed.empty() && rig.songs.empty());
    }

    void storedVolumeIsReadAndKeptInRange_data() {
        QTest::addColumn<std::optional<SettingValue>>("stored");
        QTest::addColumn<float>("volume");
        QTest::newRow("none") << std::optional<SettingValue>() << 0.8f;
        QTest::newRow("half") << std::optional<SettingValue>(SettingValue(0.5)) << 0.5f;
        // A whole number counts as a volume too, whereas the text and the bool below are not
        // converted and give the default of 0.8.
        QTest::newRow("whole number") << std::optional<SettingValue>(SettingValue(int64_t{1})) << 1.0f;
        QTest::newRow("text") << std::optional<SettingValue>(SettingValue(std::string("0.3"))) << 0.8f;
        QTest::newRow("bool") << std::optional<SettingValue>(SettingValue(true)) << 0.8f;
        // Not a number lies neither above nor below the limits, so it cannot be moved to one of
        // them and gives the default.
        QTest::newRow("not a number")
            << std::optional<SettingValue>(SettingValue(std::numeric_limits<double>::quiet_NaN())) << 0.8f;
        // Numbers beyond the range go to its nearer end: 3.0 to 1 and -0.5 to 0.
        QTest::newRow("too loud") << std::optional<SettingValue>(SettingValue(3.0)) << 1.0f;
        QTest::newRow("negative") << std::optional<SettingValue>(SettingValue(-0.5)) << 0.0f;
    }
    void storedVolumeIsReadAndKeptInRange() {
        QFETCH(std::optional<SettingValue>, stored);
        QFETCH(float, volume);
        Rig rig(stored);
        QCOMPARE(rig.player->volume(), volume);
        // Compared with the float widened to double, since 0.8f as a double is not quite the same
        // number as 0.8.
        QCOMPARE(rig.engineLog.volumes.back(), double{volume});
        // A stored number is written back as the player understood it: 3.0 as 1.0, and the whole
        // number 1 as a double, without which get would throw. Nothing is asked here of the rows
        // with no value, text or a bool.
        if (stored && (std::holds_alternative<double>(*stored) || std::holds_alternative<int64_t>(*stored)))
            QCOMPARE(std::get<double>(*rig.settings.value("volume")), double{volume});
    }

    void assigningVolumeAppliesAndStoresEvenWhenUnchanged() {
        Rig rig;
        QSignalSpy spy(rig.player.get(), &Player::volumeChanged);
        rig.player->setVolume(0.25f);
        QCOMPARE(spy.count(), 1);
        // With the setting removed, the second write of the same value can be seen. It sends no
        // signal, but engine and settings are both given the volume again.
        rig.settings.remove("volume");
        const size_t applied = rig.engineLog.volumes.size();
        rig.player->setVolume(0.25f);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(rig.engineLog.volumes.size(), applied + 1);
        QCOMPARE(std::get<double>(*rig.settings.value("volume")), 0.25);
        // Not a number gives the default of 0.8, not the 0.25 set before.
        rig.player->setVolume(std::nanf(""));
        QCOMPARE(rig.player->volume(), 0.8f);
        rig.player->setVolume(7.0f);
        QCOMPARE(rig.player->volume(), 1.0f);
        QCOMPARE(rig.engineLog.volumes.back(), 1.0);
    }

    // Whether the station or this machine is to blame goes with the failure to the model.
    void theCauseOfAFailureIsPassedOn() {
        const auto station = [](const std::string& id) {
            return testStation(
                {.id = id, .name = id, .url = "http://s.example/a", .urlResolved = "http://s.example/a"});
        };
        Rig rig;
        rig.player->start(station("a"), "http://s.example/a");
        rig.reports().failed(1, "No audio output is available on this computer.", FailureCause::thisMachine);
        rig.settle();
        QCOMPARE(rig.player->state(),
                 Player::State::failed("No audio output is available on this computer."));
        QCOMPARE(rig.causes, std::vector<FailureCause>{FailureCause::thisMachine});
        rig.player->start(station("a"), "http://s.example/a");
        // Without a cause the failure is laid to the station. The number is 2 because this is the
        // second start.
        rig.reports().failed(2, "The server answered 404 Not Found.");
        rig.settle();
        QCOMPARE(rig.causes, (std::vector<FailureCause>{FailureCause::thisMachine, FailureCause::station}));
    }

    // The desktop's mixer set the stream's volume: the slider, the desktop's controls and the
    // setting follow, and the engine, which set it, is not told again.
    void volumeFollowsTheSoundServersMixer() {
        const auto station = [](const std::string& id) {
            return testStation(
                {.id = id, .name = id, .url = "http://s.example/a", .urlResolved = "http://s.example/a"});
        };
        Rig rig;
        rig.player->start(station("a"), "http://s.example/a");
        QSignalSpy spy(rig.player.get(), &Player::volumeChanged);
        // Taken after the first start and compared at the very end, so neither the mixer's reports
        // nor the second start may send the engine a volume.
        const size_t applied = rig.engineLog.volumes.size();
        // 0.125 is a power of two and exact both as float and as double, so the two comparisons
        // below need no rounding.
        rig.reports().volumeChanged(1, 0.125);
        rig.settle();
        QCOMPARE(rig.player->volume(), 0.125f);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(std::get<double>(*rig.settings.value("volume")), 0.125);
        rig.reports().volumeChanged(1, 0.0);  // muted
        rig.settle();
        QCOMPARE(rig.player->volume(), 0.0f);
        QCOMPARE(spy.count(), 2);
        // A report of an earlier start changes nothing.
        rig.player->start(station("a"), "http://s.example/a");
        rig.reports().volumeChanged(1, 0.5);
        rig.settle();
        // Still 0 from the mute: the new start keeps the volume, and the report of 0.5 carries
        // number 1 while 2 is current.
        QCOMPARE(rig.player->volume(), 0.0f);
        QCOMPARE(rig.engineLog.volumes.size(), applied);
    }

    void songsAreAnnouncedOncePerChange() {
        Rig rig;
        rig.player->start(
            testStation({.id = "a", .name = "Alpha", .url = "http://a", .urlResolved = "http://a"}),
            "http://a");
        rig.reports().playing(1);
        QSignalSpy songSpy(rig.player.get(), &Player::songChanged);
        // Seven batches that make four songs: the repeat, the station's own name and the empty
        // batch bring none.
        const std::vector<MetadataBatch> batches{
            icy("StreamTitle='Artist - Title';"),
            icy("StreamTitle='Artist - Title';"),  // repeated: nothing
            icy("StreamTitle='Other - Title';"),   // only the artist changed: new
            icy("StreamTitle='Title';"),           // the artist went away: new
            icy("StreamTitle='Alpha';"),           // the station's own name: no song, the last one stays
            {{}, std::nullopt},                    // nothing at all
            {{{"common/title", "Tune"}, {"common/artist", "Band"}}, std::nullopt},
        };
        for (const auto& b : batches) rig.reports().metadata(1, b);
        rig.settle();
        // A song is new if its artist or its title differs, and a missing artist counts as a
        // difference.
        const std::vector<Song> expected{Song("Artist", "Title"), Song("Other", "Title"),
                                         Song(std::nullopt, "Title"), Song("Band", "Tune")};
        QCOMPARE(rig.songs.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) QVERIFY(rig.songs[i] == expected[i]);
        QVERIFY(*rig.player->song() == Song("Band", "Tune"));
        QCOMPARE(songSpy.count(), 4);
    }

    void id3DataGivesTheSongWhenThePairsGiveNone() {
        Rig rig;
        rig.player->start(
            testStation({.id = "a", .name = "Alpha", .url = "http://a", .urlResolved = "http://a"}),
            "http://a");
        // No playing report has been sent: metadata is taken while the player is still connecting.
        // With no pairs in the batch, the song comes from the tag.
        rig.reports().metadata(1, {{}, id3Tag("Tag Artist", "Tag Title")});
        // Here both sources name a song. The pairs win, and the tag's "Other" is not announced as
        // a further song.
        rig.reports().metadata(
            1, {{{"icy/StreamTitle", "StreamTitle='Icy - Wins';"}}, id3Tag("Tag Artist", "Other")});
        rig.settle();
        QCOMPARE(rig.songs.size(), size_t{2});
        QVERIFY(rig.songs[0] == Song("Tag Artist", "Tag Title"));
        QVERIFY(rig.songs[1] == Song("Icy", "Wins"));
    }

    void nowPlayingFollowsStationSongAndState() {
        Rig rig;
        // Before the first start there is no info at all, rather than one with empty texts.
        QVERIFY(!rig.player->nowPlaying().info);
        QCOMPARE(rig.player->nowPlaying().playbackState, Player::PlaybackState::stopped);
        rig.player->start(
            testStation({.id = "a", .name = "Alpha", .url = "http://a", .urlResolved = "http://a"}),
            "http://a");
        const auto& now = rig.player->nowPlaying();
        QVERIFY(now.info);
        QCOMPARE(now.info->title, std::string("Alpha"));
        QCOMPARE(now.info->artist, std::string("Alpha"));
        QCOMPARE(now.info->albumTitle, std::string("Alpha"));
        // The desktop is told playing as soon as the player connects, although the engine has
        // reported nothing yet.
        QCOMPARE(now.playbackState, Player::PlaybackState::playing);
        rig.reports().metadata(1, icy("StreamTitle='Lonely Title';"));
        rig.settle();
        QCOMPARE(rig.player->nowPlaying().info->title, std::string("Lonely Title"));
        // The stream named no artist, so the station's name stands in.
        QCOMPARE(rig.player->nowPlaying().info->artist, std::string("Alpha"));
        rig.player->toggle();
        QCOMPARE(rig.player->nowPlaying().playbackState, Player::PlaybackState::paused);
        rig.player->stop();
        QCOMPARE(rig.player->nowPlaying().playbackState, Player::PlaybackState::stopped);
        // stop drops the song, and the title goes back to the station's name.
        QCOMPARE(rig.player->nowPlaying().info->title, std::string("Alpha"));
    }

    void remoteCommandsActByState_data() {
        QTest::addColumn<QString>("before");  // idle, connecting, playing, paused
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("after");  // Kind
        using C = Player::RemoteCommand;
        // The enumerations travel through the table as ints and are cast back in the test.
        const auto row = [](const char* before, C c, Kind after) {
            QTest::addRow("%s/%d", before, static_cast<int>(c))
                << QString(before) << static_cast<int>(c) << static_cast<int>(after);
        };
        // play starts a stream from paused or idle, and leaves one that is connecting or playing
        // alone.
        row("connecting", C::play, Kind::connecting);
        row("paused", C::play, Kind::connecting);
        row("idle", C::play, Kind::connecting);
        row("playing", C::play, Kind::playing);
        // pause acts on a playing stream only and lets a connecting one go on, whereas
        // togglePlayPause below pauses even then.
        row("connecting", C::pause, Kind::connecting);
        row("paused", C::pause, Kind::paused);
        row("playing", C::pause, Kind::paused);
        row("connecting", C::togglePlayPause, Kind::paused);
        row("paused", C::togglePlayPause, Kind::connecting);
        row("playing", C::stop, Kind::idle);
    }
    void remoteCommandsActByState() {
        QFETCH(QString, before);
        QFETCH(int, command);
        QFETCH(int, after);
        Rig rig;
        rig.player->start(
            testStation({.id = "a", .name = "Alpha", .url = "http://a", .urlResolved = "http://a"}),
            "http://a");
        // Each row begins with a started station and is led on from connecting. The toggle and the
        // stop come after settle, when the playing report has been applied.
        if (before == "playing" || before == "paused") rig.reports().playing(1);
        rig.settle();
        if (before == "paused") rig.player->toggle();
        if (before == "idle") rig.player->stop();
        const Kind was = rig.player->state().kind;
        rig.player->handleRemoteCommand(static_cast<Player::RemoteCommand>(command));
        QCOMPARE(rig.player->state().kind, was);  // the handler returns before the work is done
        rig.settle();
        QCOMPARE(static_cast<int>(rig.player->state().kind), after);
    }

    void nextAndPreviousNeedTheirCallbacks() {
        Rig rig;
        rig.player->handleRemoteCommand(Player::RemoteCommand::nextTrack);
        rig.player->handleRemoteCommand(Player::RemoteCommand::previousTrack);
        // Runs the first two commands while no callback is set, so that they are spent without
        // effect. Left in the queue, they would be counted below and give 3 and 2 instead of 2 and
        // 1.
        rig.settle();
        rig.player->onNext = [&rig] { ++rig.nexts; };
        rig.player->onPrevious = [&rig] { ++rig.previouses; };
        rig.player->handleRemoteCommand(Player::RemoteCommand::nextTrack);
        rig.player->handleRemoteCommand(Player::RemoteCommand::nextTrack);
        rig.player->handleRemoteCommand(Player::RemoteCommand::previousTrack);
        rig.settle();
        QCOMPARE(rig.nexts, 2);
        QCOMPARE(rig.previouses, 1);
    }

    void observedFieldsNotifyOnlyOnRealChange() {
        Rig rig;
        QSignalSpy stationSpy(rig.player.get(), &Player::stationChanged);
        QSignalSpy songSpy(rig.player.get(), &Player::songChanged);
        const Station a =
            testStation({.id = "a", .name = "Alpha", .url = "http://a", .urlResolved = "http://a"});
        rig.player->start(a, "http://a");
        // A second start with an equal station is a new start for the engine, but no change of
        // station, so the signal stays at one.
        rig.player->start(a, "http://a");
        QCOMPARE(stationSpy.count(), 1);
        QCOMPARE(songSpy.count(), 0);
        rig.player->setState({Kind::playing, {}});
        // Attached when the state is already playing, so the repeat below is silent. The two
        // failures count as two changes, because the message is part of the state.
        QSignalSpy stateSpy(rig.player.get(), &Player::stateChanged);
        rig.player->setState({Kind::playing, {}});
        rig.player->setState(Player::State::failed("x"));
        rig.player->setState(Player::State::failed("y"));
        QCOMPARE(stateSpy.count(), 2);
    }
};

// No window is involved; a core application already has the event loop that settle runs.
QTEST_GUILESS_MAIN(PlayerTest)
#include "Player_test.moc"
