/*
 * These tests drive the MPRIS service from outside, as a desktop would: playerctl and gdbus run as
 * separate programs and reach this process over the session bus. Behind the service stands a
 * Player with a fake engine and a fake timer, so a test reports playing or metadata through the
 * engine's listener and then reads the bus. In the other direction, a client sends a command and
 * the test looks at the player, the engine's log or the stored settings. Service and test share
 * one thread's event loop, which has to keep turning while a client waits for its reply. A session
 * bus and both programs must be present.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QtTest>

#include "app/Player.h"
#include "kit/base/SettingsStore.h"
#include "platform/mpris/MprisService.h"
#include "support/FakeEngine.h"
#include "tests/support/TestStation.h"

using namespace tolvane;
using testpeers::FakeEngine;
using testpeers::FakeTimer;
using Kind = Player::State::Kind;

namespace {

// Runs a command-line client while this process keeps answering on the bus.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    // The service answers from this process's event loop, so one long blocking wait would leave
    // the client without a reply. The loop therefore alternates event handling with waits of at
    // most 20 ms. A client still running after 20 s is killed when QProcess is destroyed.
    QProcess process;
    process.start(program, arguments);
    // Here exitCode keeps the caller's value, so callers preset it to a value their check rejects.
    if (!process.waitForStarted(10000)) return QStringLiteral("<did not start>");
    QDeadlineTimer deadline(20000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(20);
    }
    if (exitCode != nullptr) *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Naming the player keeps other media players on the same session bus from answering.
QString playerctl(const QStringList& arguments) {
    return run(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=tolvane")} + arguments);
}

// Returns gdbus's text form of the reply, a tuple holding a variant, such as (<false>,). Unlike
// playerctl's output it shows the D-Bus types.
QString getProperty(const QString& interface, const QString& name, int* exitCode = nullptr) {
    return run(QStringLiteral("gdbus"),
               {"call", "--session", "--dest", MprisService::serviceName, "--object-path",
                MprisService::objectPath, "--method", "org.freedesktop.DBus.Properties.Get", interface, name},
               exitCode);
}

}  // namespace

class MprisTest : public QObject {
    Q_OBJECT

    FakeEngine::Log engineLog;
    FakeTimer::Log timerLog;
    // init() does not replace this store, so a volume saved by one test is still there for the
    // next test's player.
    MemorySettingsStore settings;
    std::unique_ptr<Player> player;
    std::unique_ptr<MprisService> mpris;
    // Owned by player and valid until cleanup() resets it; init() takes the pointer before the
    // engine is moved away.
    FakeEngine* engine = nullptr;
    // Counts over the whole run, as init() does not reset it; commandsReachThePlayer is the one
    // test that sends next and previous.
    int nexts = 0;
    int previouses = 0;

private slots:
    void init() {
        engineLog = {};
        timerLog = {};
        auto e = std::make_unique<FakeEngine>(engineLog);
        engine = e.get();
        player = std::make_unique<Player>(settings, std::move(e), std::make_unique<FakeTimer>(timerLog));
        player->onNext = [this] { ++nexts; };
        player->onPrevious = [this] { ++previouses; };
        mpris = std::make_unique<MprisService>();
        player->setMediaControls(mpris.get());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(mpris->registerOnSessionBus());
    }
    // The player goes first because it was given a plain pointer to the service in init().
    void cleanup() {
        player.reset();
        mpris.reset();
    }

    void showsStoppedWithoutTrackBeforeAnyStation() {
        QVERIFY(run("playerctl", {"-l"}).split('\n').contains("tolvane"));
        QCOMPARE(playerctl({"status"}), QStringLiteral("Stopped"));
        QVERIFY(getProperty("org.mpris.MediaPlayer2.Player", "Metadata")
                    .contains("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    }

    void commandsReachThePlayer() {
        player->start(testStation({.id = "s1",
                                   .name = "Alpha FM",
                                   .url = "http://127.0.0.1:9/live",
                                   .urlResolved = "http://127.0.0.1:9/live"}),
                      "http://127.0.0.1:9/live");
        // The 1 is the token of this fresh player's first start; the reports in the other tests
        // use it for the same reason.
        engine->listener()->playing(1);
        QTRY_COMPARE(player->state().kind, Kind::playing);
        QCOMPARE(playerctl({"status"}), QStringLiteral("Playing"));

        playerctl({"play-pause"});
        QTRY_COMPARE(player->state().kind, Kind::paused);
        QCOMPARE(playerctl({"status"}), QStringLiteral("Paused"));

        playerctl({"play"});
        QTRY_COMPARE(player->state().kind, Kind::connecting);
        // MPRIS has no status for connecting, so a start under way shows as Playing.
        QCOMPARE(playerctl({"status"}), QStringLiteral("Playing"));
        // Play while connecting leaves the start alone.
        const int64_t generation = player->generation();
        playerctl({"play"});
        QCOMPARE(player->state().kind, Kind::connecting);
        QCOMPARE(player->generation(), generation);
        // Pause while connecting does nothing either; only a playing stream pauses.
        playerctl({"pause"});
        QCOMPARE(player->state().kind, Kind::connecting);

        playerctl({"next"});
        playerctl({"next"});
        playerctl({"previous"});
        QTRY_COMPARE(nexts, 2);
        QTRY_COMPARE(previouses, 1);

        playerctl({"stop"});
        QTRY_COMPARE(player->state().kind, Kind::idle);
        QCOMPARE(playerctl({"status"}), QStringLiteral("Stopped"));
    }

    void metadataHasTheRightTypes() {
        player->start(testStation({.id = "s1",
                                   .name = "Alpha FM",
                                   .url = "http://127.0.0.1:9/live",
                                   .urlResolved = "http://127.0.0.1:9/live"}),
                      "http://127.0.0.1:9/live");
        // Until the stream names a song, the station's name stands in for both title and artist.
        QCOMPARE(playerctl({"metadata", "title"}), QStringLiteral("Alpha FM"));
        QCOMPARE(playerctl({"metadata", "artist"}), QStringLiteral("Alpha FM"));
        // The stream title is split at the " - ": "Zoë Band" becomes the artist and "Quiet Song"
        // the title, while the station's name moves to the album.
        engine->listener()->metadata(
            1, {{{"icy/StreamTitle", "StreamTitle='Zoë Band - Quiet Song';"}}, std::nullopt});
        QTRY_VERIFY(player->song().has_value());
        QCOMPARE(playerctl({"metadata", "title"}), QStringLiteral("Quiet Song"));
        QCOMPARE(playerctl({"metadata", "artist"}), QStringLiteral("Zoë Band"));
        QCOMPARE(playerctl({"metadata", "album"}), QStringLiteral("Alpha FM"));

        // playerctl forgives wrong types; the bus shows them.
        const QString metadata = getProperty("org.mpris.MediaPlayer2.Player", "Metadata");
        // The track id has to be an object path and the artist a list of strings; a plain string
        // in either place would print without "objectpath" or without the square brackets.
        QVERIFY2(metadata.contains("'mpris:trackid': <objectpath '/org/mpris/MediaPlayer2/tolvane/track/"),
                 qPrintable(metadata));
        QVERIFY2(metadata.contains("'xesam:artist': <['Zoë Band']>"), qPrintable(metadata));
        QVERIFY2(metadata.contains("'xesam:title': <'Quiet Song'>"), qPrintable(metadata));
        QCOMPARE(getProperty("org.mpris.MediaPlayer2.Player", "CanSeek"), QStringLiteral("(<false>,)"));
        // The engine has not reported playing in this test, so this is again the connecting state
        // shown as Playing.
        QCOMPARE(getProperty("org.mpris.MediaPlayer2.Player", "PlaybackStatus"),
                 QStringLiteral("(<'Playing'>,)"));
        QCOMPARE(getProperty("org.mpris.MediaPlayer2", "SupportedUriSchemes"), QStringLiteral("(<@as []>,)"));
    }

    void noOtherProgramCanOpenAnAddress() {
        // Starts at 0 so that a gdbus that never ran fails the check below instead of passing for
        // a refused call.
        int exitCode = 0;
        run("gdbus",
            {"call", "--session", "--dest", MprisService::serviceName, "--object-path",
             MprisService::objectPath, "--method", "org.mpris.MediaPlayer2.Player.OpenUri",
             "http://127.0.0.1:9/other"},
            &exitCode);
        QVERIFY(exitCode != 0);
        // Delivers whatever the call may have left queued, so that a late start would show in the
        // engine's log.
        QCoreApplication::processEvents();
        QCOMPARE(engineLog.items.size(), size_t{0});
    }

    void everyChangeIsAnnounced() {
        // A second connection sees what other programs on the bus see.
        QDBusConnection observer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "observer");
        QVERIFY(observer.isConnected());
        // The empty service name accepts the signal from any sender; the object path does the
        // selecting.
        QVERIFY(observer.connect(QString(), MprisService::objectPath, "org.freedesktop.DBus.Properties",
                                 "PropertiesChanged", this,
                                 SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
        received.clear();
        player->start(testStation({.id = "s1",
                                   .name = "Alpha FM",
                                   .url = "http://127.0.0.1:9/live",
                                   .urlResolved = "http://127.0.0.1:9/live"}),
                      "http://127.0.0.1:9/live");
        QTRY_VERIFY(!received.isEmpty());
        QVERIFY(received.last().contains("PlaybackStatus"));
        QVERIFY(received.last().contains("Metadata"));
        received.clear();
        // A new song must announce the metadata alone: repeating PlaybackStatus would report a
        // change that did not happen.
        engine->listener()->metadata(
            1, {{{"icy/StreamTitle", "StreamTitle='Some Artist - Some Song';"}}, std::nullopt});
        QTRY_VERIFY(!received.isEmpty());
        QVERIFY(received.last().contains("Metadata"));
        QVERIFY(!received.last().contains("PlaybackStatus"));
        received.clear();
        player->toggle();
        QTRY_VERIFY(!received.isEmpty());
        QCOMPARE(received.last().value("PlaybackStatus").toString(), QStringLiteral("Paused"));
        received.clear();
        // The bus shows the volume as the sound server's mixer does: an amplitude of 0.027 is 30 %.
        player->setVolume(0.027f);
        QTRY_VERIFY(!received.isEmpty());
        // The bus value is the cube root of the amplitude, 0.3 × 0.3 × 0.3 = 0.027; the tolerance
        // absorbs the rounding of the player's float.
        QVERIFY(qAbs(received.last().value("Volume").toDouble() - 0.3) < 1e-6);
        QDBusConnection::disconnectFromBus("observer");
    }

    // The desktop's volume control sets the player's one volume, on the mixer's scale and held to
    // the slider's range: half on the bus is an amplitude of an eighth.
    void volumeCanBeSetFromTheBus_data() {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("shown");
        // Asked values are first held to 0..1 and then cubed: 0.5 gives 0.125, 1.7 gives 1 and
        // -0.3 gives 0. The shown value is the cube root again.
        QTest::newRow("half") << "0.5" << 0.125 << "0.5";
        QTest::newRow("above full") << "1.7" << 1.0 << "1.0";
        QTest::newRow("below silence") << "-0.3" << 0.0 << "0.0";
    }
    void volumeCanBeSetFromTheBus() {
        QFETCH(QString, asked);
        QFETCH(double, volume);
        QFETCH(QString, shown);
        // Differs from each row's expected volume, so the check cannot pass on a value left by an
        // earlier row.
        player->setVolume(0.8f);
        // Starts at -1 so that a gdbus that never ran cannot pass for a success; out-of-range
        // values must succeed too, being clamped and not refused.
        int exitCode = -1;
        run("gdbus",
            {"call", "--session", "--dest", MprisService::serviceName, "--object-path",
             MprisService::objectPath, "--method", "org.freedesktop.DBus.Properties.Set",
             "org.mpris.MediaPlayer2.Player", "Volume", "<" + asked + ">"},
            &exitCode);
        QCOMPARE(exitCode, 0);
        QTRY_COMPARE(player->volume(), static_cast<float>(volume));
        // The engine and the settings both get the amplitude, not the number seen on the bus.
        QCOMPARE(engineLog.volumes.back(), volume);
        QCOMPARE(std::get<double>(*settings.value("volume")), volume);
        QCOMPARE(getProperty("org.mpris.MediaPlayer2.Player", "Volume"),
                 QStringLiteral("(<%1>,)").arg(shown));
    }

    void playerctlSetsTheVolume() {
        player->setVolume(0.8f);
        run("playerctl", {"--player=tolvane", "volume", "0.25"});
        // 0.25 cubed is 0.015625, which a float holds exactly.
        QTRY_COMPARE(player->volume(), 0.015625f);
    }

public slots:
    // A public slot, because Qt Test runs private slots as tests. The service's object carries
    // more than one interface, so changes to the others are dropped here.
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
        if (interface == QStringLiteral("org.mpris.MediaPlayer2.Player")) received.append(changed);
    }

private:
    // everyChangeIsAnnounced clears this before each step, so that a signal from the step before
    // cannot satisfy the next wait.
    QList<QVariantMap> received;
};

QTEST_GUILESS_MAIN(MprisTest)
#include "Mpris_dbus_test.moc"
