/*
 * Plays streams from local test servers through a real player and media engine and checks which
 * songs, states and failures come out. Each test starts a peer, points a fresh LivePlayer at its
 * address and waits, with the event loop running, for the player's callbacks or state to show the
 * result. The callbacks record into plain members, so a test can look back at what has happened
 * since its player was built.
 */
#include <QtTest>

#include "app/Player.h"
#include "kit/base/SettingsStore.h"
#include "platform/media/GstMediaEngine.h"
#include "support/Peers.h"
#include "tests/support/TestStation.h"

using namespace tolvane;
using Kind = Player::State::Kind;

namespace {

// The real player on the real engine, its audio going nowhere.
struct LivePlayer {
    // Declared before the player because members are built in order and the player's constructor
    // takes it.
    MemorySettingsStore settings;
    Player player;
    std::vector<Song> songs;
    std::vector<std::string> failures;
    int starts = 0;

    // The callbacks capture this, so a LivePlayer must stay where it was built and not be copied
    // or moved.
    LivePlayer() : player(settings, makeEngine()) {
        player.onStarted = [this](const Station&) { ++starts; };
        player.onFailed = [this](const Station&, const std::string& text, FailureCause) {
            failures.push_back(text);
        };
        player.onSong = [this](const Song& song, const Station&) { songs.push_back(song); };
    }
    static std::unique_ptr<MediaEngine> makeEngine() {
        GstMediaEngine::Options options;
        // With sync=true the sink discards audio at the clock's pace, so a stream lasts as long as
        // it would when heard.
        options.audioSink = "fakesink sync=true";
        return std::make_unique<GstMediaEngine>(options);
    }
    void start(const QString& url) {
        const std::string address = url.toStdString();
        player.start(
            testStation({.id = "live", .name = "Test Radio", .url = address, .urlResolved = address}),
            address);
    }
    // Searches the whole history, so a song still counts after a later one has replaced it.
    bool heard(const Song& song) const { return std::find(songs.begin(), songs.end(), song) != songs.end(); }
};

}  // namespace

class PlayerStreamsTest : public QObject {
    Q_OBJECT

private slots:
    void icecastTitleUpdatesBecomeSongs() {
        testpeers::Icecast icecast;
        QVERIFY(icecast.start(false));
        QVERIFY(icecast.setTitle(QStringLiteral("First Artist - First Song")));
        LivePlayer live;
        live.start(icecast.streamUrl());
        QTRY_COMPARE_WITH_TIMEOUT(live.player.state().kind, Kind::playing, 15000);
        QCOMPARE(live.starts, 1);
        QTRY_VERIFY_WITH_TIMEOUT(live.heard(Song("First Artist", "First Song")), 10000);

        // The title holds the very characters that close an ICY field: a parser stopping at the
        // first "';" would give "Don" instead of "Don';t Stop".
        QVERIFY(icecast.setTitle(QStringLiteral("Zoë's Band - Don';t Stop")));
        QTRY_VERIFY_WITH_TIMEOUT(live.heard(Song("Zoë's Band", "Don';t Stop")), 10000);
        QVERIFY(*live.player.song() == Song("Zoë's Band", "Don';t Stop"));
        QCOMPARE(live.player.nowPlaying().info->title, std::string("Don';t Stop"));
        QVERIFY(live.failures.empty());
    }

    void latin1TitlesBecomeSongs() {
        testpeers::PythonPeer server;
        // The metadata goes over as hex so that its Latin-1 bytes survive as an argument; E9
        // followed by a space is not valid UTF-8.
        QVERIFY(server.start(
            {"icy", testpeers::dataFile("tone.mp3"), "4096",
             QString::fromLatin1(QByteArray("StreamTitle='Caf\xE9 M\xFCller - Tr\xE4ume';").toHex())}));
        LivePlayer live;
        live.start(server.url());
        QTRY_VERIFY_WITH_TIMEOUT(live.heard(Song("Café Müller", "Träume")), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(live.player.state().kind, Kind::playing, 10000);
    }

    void hlsTimedId3BecomesSongs() {
        QTemporaryDir dir;
        QVERIFY(testpeers::makeHlsStreams(dir.path()));
        testpeers::StaticHttpServer server;
        QVERIFY(server.start(dir.path()));
        LivePlayer live;
        live.start(server.url("ts/index.m3u8"));
        QTRY_VERIFY_WITH_TIMEOUT(live.heard(Song("TS Artist", "TS Song 0")), 15000);
        // The same player moves straight to the second stream. Its song list is not cleared, so
        // the differing artists tell the two apart.
        live.start(server.url("aac/index.m3u8"));
        QTRY_VERIFY_WITH_TIMEOUT(live.heard(Song("Packed Artist", "Packed Song 0")), 15000);
    }

    void failedStartsReachTheModel() {
        testpeers::PythonPeer notFound;
        QVERIFY(notFound.start({"status", "404"}));
        LivePlayer live;
        live.start(notFound.url());
        QTRY_COMPARE_WITH_TIMEOUT(live.player.state().kind, Kind::failed, 10000);
        QCOMPARE(live.player.state().message, std::string("The server answered 404 Not Found."));
        QCOMPARE(live.failures, std::vector<std::string>{"The server answered 404 Not Found."});
        QCOMPARE(live.starts, 0);
    }

    // Pausing lets go of the connection: a server that drops the paused stream is no failure.
    void pausedStreamCannotFail() {
        // Held by pointer so the server can be destroyed while the player lives on.
        auto server = std::make_unique<testpeers::PythonPeer>();
        QVERIFY(server->start({"icy", testpeers::dataFile("tone.mp3"), "4096",
                               QString::fromLatin1(QByteArray("StreamTitle='A Band - A Song';").toHex())}));
        LivePlayer live;
        live.start(server->url());
        QTRY_COMPARE_WITH_TIMEOUT(live.player.state().kind, Kind::playing, 15000);
        live.player.toggle();
        QCOMPARE(live.player.state().kind, Kind::paused);
        server.reset();
        // Runs the event loop, giving a late error the chance to arrive before the state is
        // checked again.
        QTest::qWait(1000);
        QCOMPARE(live.player.state().kind, Kind::paused);
        QVERIFY(live.failures.empty());
    }
};

QTEST_GUILESS_MAIN(PlayerStreamsTest)
#include "PlayerStreams_test.moc"
