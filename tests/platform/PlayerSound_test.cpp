#include <gst/gst.h>
// After GLib: Qt's keyword macros would break its headers.
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "app/Player.h"
#include "kit/base/SettingsStore.h"
#include "platform/media/GstMediaEngine.h"
#include "support/OutputRecorder.h"
#include "support/Peers.h"
#include "support/SoundServer.h"
#include "tests/support/TestStation.h"

using namespace tolvane;
using testpeers::OutputRecorder;
using Kind = Player::State::Kind;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// The real player on the real engine, playing into the test's sound server as on a desktop.
struct LivePlayer {
    MemorySettingsStore settings;
    Player player;
    std::vector<std::string> failures;
    std::vector<FailureCause> causes;

    explicit LivePlayer(GstMediaEngine::Options options = {})
        : player(settings, std::make_unique<GstMediaEngine>(std::move(options))) {
        player.onFailed = [this](const Station&, const std::string& text, FailureCause cause) {
            failures.push_back(text);
            causes.push_back(cause);
        };
    }
    void start(const QString& url) {
        const std::string address = url.toStdString();
        player.start(
            testStation({.id = "live", .name = "Test Radio", .url = address, .urlResolved = address}),
            address);
    }
};

// What the player's state went through, from the moment it was made.
struct StateLog {
    explicit StateLog(Player& player) {
        QObject::connect(&player, &Player::stateChanged, &player,
                         [this, &player] { kinds.push_back(player.state().kind); });
    }
    std::vector<Kind> kinds;
};

// The sound server's streams that play, by number, as `pactl list short sink-inputs` gives them.
QStringList playingStreams(const testpeers::SoundServer& sound) {
    QByteArray out;
    if (!sound.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}, &out))
        return {};
    QStringList numbers;
    for (const QByteArray& line : out.split('\n'))
        if (!line.trimmed().isEmpty()) numbers << QString::fromLatin1(line.split('\t').front());
    return numbers;
}

// The volume of the sound server's stream `number`, in its mixer's percent.
int mixerPercent(const testpeers::SoundServer& sound, const QString& number) {
    QByteArray out;
    if (!sound.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}, &out)) return -1;
    bool inStream = false;
    for (const QByteArray& line : out.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QStringLiteral("Sink Input #"))) inStream = text.mid(12) == number;
        if (inStream && text.startsWith(QStringLiteral("Volume:"))) {
            const auto match = QRegularExpression(QStringLiteral("(\\d+)%")).match(text);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        }
    }
    return -1;
}

// What this process writes to its standard error from now until end().
class CapturedStandardError {
public:
    CapturedStandardError() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        if (file_.open()) ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~CapturedStandardError() { end(); }
    QString end() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
            file_.seek(0);
            written_ = QString::fromLocal8Bit(file_.readAll());
        }
        return written_;
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
    QString written_;
};

// The desktop's media controls as the player feeds them: the volume they show, and their way in.
struct RecordedControls : MediaControls {
    double shown = -1;
    std::function<void(double)> ask;
    void publish(const NowPlaying&, double volume) override { shown = volume; }
    void setCommandHandler(std::function<void(RemoteCommand)>) override {}
    void setVolumeHandler(std::function<void(double)> handler) override { ask = std::move(handler); }
};

}  // namespace

// The player as users hear it: a sound server with two outputs, a live station, its server going
// away and coming back, the sound server restarting, the desktop's mixer.
class PlayerSoundTest : public QObject {
    Q_OBJECT

    testpeers::SoundServer sound_;
    testpeers::Icecast icecast_;

    QStringList droppingProxy(double at, double away) const {
        return {QStringLiteral("dropout"), QString::number(icecast_.port()), QString::number(at),
                QString::number(away)};
    }

private slots:
    void initTestCase() {
        gst_init(nullptr, nullptr);
        QVERIFY(sound_.start());
        QVERIFY(icecast_.start(false));
    }

    void init() {
        // Each test begins with the sound server up and nothing playing.
        if (!sound_.running()) QVERIFY(sound_.start());
        QTRY_VERIFY_WITH_TIMEOUT(playingStreams(sound_).isEmpty(), 10000);
    }

    // The station's server drops its listeners and is back 5 s later: the player goes on showing
    // the stream as playing, and the sound comes back by itself.
    void aDroppedStreamComesBackByItself() {
        testpeers::PythonPeer station;
        QVERIFY(station.start(droppingProxy(3, 5)));
        OutputRecorder output;
        QVERIFY(output.start());
        LivePlayer live;
        const Clock::time_point requested = Clock::now();
        live.start(station.url(QStringLiteral("/live.mp3")));
        QTRY_COMPARE_WITH_TIMEOUT(live.player.state().kind, Kind::playing, 15000);
        StateLog states(live.player);
        QTRY_VERIFY_WITH_TIMEOUT(output.soundAfter(requested), 10000);
        // The server goes away 3 s after the request: the sound stops.
        QTRY_VERIFY_WITH_TIMEOUT(!output.soundAfter(Clock::now() - milliseconds(500)), 15000);
        const Clock::time_point silent = Clock::now();
        QCOMPARE(live.player.state().kind, Kind::playing);
        // It is back 5 s later, and so is the sound.
        QTRY_VERIFY_WITH_TIMEOUT(output.continuousSoundAfter(silent, milliseconds(500), milliseconds(2000)),
                                 30000);
        QCOMPARE(live.player.state().kind, Kind::playing);
        QVERIFY(states.kinds.empty());
        QVERIFY(live.failures.empty());
    }

    // The station's server goes away for good: the stream fails once the window has passed, with
    // what went wrong last, and it counts against the station.
    void aStreamThatStaysAwayFailsAfterTheWindow() {
        testpeers::PythonPeer station;
        QVERIFY(station.start(droppingProxy(2, -1)));
        GstMediaEngine::Options options;
        options.recoveryWindow = milliseconds(6000);
        LivePlayer live(options);
        live.start(station.url(QStringLiteral("/live.mp3")));
        QTRY_COMPARE_WITH_TIMEOUT(live.player.state().kind, Kind::playing, 15000);
        StateLog states(live.player);
        QTRY_COMPARE_WITH_TIMEOUT(live.player.state().kind, Kind::failed, 30000);
        QCOMPARE(states.kinds, std::vector<Kind>{Kind::failed});
        QCOMPARE(live.failures, std::vector<std::string>{"Could not connect to the server."});
        QCOMPARE(live.causes, std::vector<FailureCause>{FailureCause::station});
    }

    // The sound server restarts while a stream plays: the player goes on, and the sound comes back
    // on the new server by itself.
    void soundServerRestartIsRecovered() {
        LivePlayer live;
        auto output = std::make_unique<OutputRecorder>();
        QVERIFY(output->start());
        const Clock::time_point requested = Clock::now();
        live.start(icecast_.streamUrl());
        QTRY_COMPARE_WITH_TIMEOUT(live.player.state().kind, Kind::playing, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(output->soundAfter(requested), 10000);
        StateLog states(live.player);
        output.reset();
        sound_.stop();
        // The desktop's sound is gone for two seconds.
        QTest::qWait(2000);
        QVERIFY(sound_.start());
        const Clock::time_point back = Clock::now();
        output = std::make_unique<OutputRecorder>();
        QVERIFY(output->start());
        QTRY_VERIFY_WITH_TIMEOUT(output->continuousSoundAfter(back, milliseconds(500), milliseconds(2000)),
                                 30000);
        QCOMPARE(live.player.state().kind, Kind::playing);
        QVERIFY(states.kinds.empty());
        QVERIFY(live.failures.empty());
    }

    // Play while the sound server is down: no fake output that swallows the sound, but a failure
    // that says so, which this machine is to blame for.
    void playWithoutSoundServerSaysThereIsNoAudioOutput() {
        sound_.stop();
        LivePlayer live;
        live.start(icecast_.streamUrl());
        QTRY_COMPARE_WITH_TIMEOUT(live.player.state().kind, Kind::failed, 15000);
        QCOMPARE(live.player.state().message, std::string("No audio output is available on this computer."));
        QCOMPARE(live.causes, std::vector<FailureCause>{FailureCause::thisMachine});
    }

    // Starts while the sound server is down fail each time, but the automatic output is probed
    // once until the sound changes, and ALSA's complaints about the missing sound card stay out of
    // the standard error.
    void startsWithoutSoundServerProbeOnceAndQuietly() {
        sound_.stop();
        CapturedStandardError captured;
        {
            LivePlayer live;
            for (int attempt = 1; attempt <= 4; ++attempt) {
                live.start(icecast_.streamUrl());
                QTRY_COMPARE_WITH_TIMEOUT(live.player.state().kind, Kind::failed, 15000);
                QCOMPARE(live.player.state().message,
                         std::string("No audio output is available on this computer."));
            }
            QCOMPARE(live.causes, std::vector<FailureCause>(4, FailureCause::thisMachine));
        }
        const QString written = captured.end();
        QCOMPARE(written.count(QStringLiteral("ALSA lib")), 0);
        // OpenAL, probed after ALSA, still says so once: the program turns it off where it starts.
        QVERIFY2(written.count(QStringLiteral("AL lib")) <= 1, qPrintable(written));
    }

    // The desktop's mixer and the player have one volume: what the mixer sets for our stream is the
    // player's volume, kept for the next start; what the player sets is the mixer's.
    void theMixersVolumeIsThePlayersVolume() {
        LivePlayer live;
        live.player.setVolume(1.0f);
        live.start(icecast_.streamUrl());
        QTRY_COMPARE_WITH_TIMEOUT(live.player.state().kind, Kind::playing, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(playingStreams(sound_).size(), qsizetype(1), 10000);
        const QString stream = playingStreams(sound_).front();
        QTRY_COMPARE_WITH_TIMEOUT(mixerPercent(sound_, stream), 100, 10000);

        // The mixer's 50 % is a linear gain of 0.125.
        QVERIFY(sound_.pactl({"set-sink-input-volume", stream, "50%"}));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(live.player.volume() - 0.125f) < 0.01f, 10000);
        QVERIFY(std::abs(std::get<double>(*live.settings.value("volume")) - 0.125) < 0.01);
        QVERIFY(sound_.pactl({"set-sink-input-mute", stream, "1"}));
        QTRY_COMPARE_WITH_TIMEOUT(live.player.volume(), 0.0f, 10000);
        QVERIFY(sound_.pactl({"set-sink-input-mute", stream, "0"}));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(live.player.volume() - 0.125f) < 0.01f, 10000);

        // The next start keeps it.
        live.player.stop();
        QTRY_VERIFY_WITH_TIMEOUT(playingStreams(sound_).isEmpty(), 10000);
        live.start(icecast_.streamUrl());
        QTRY_COMPARE_WITH_TIMEOUT(live.player.state().kind, Kind::playing, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(playingStreams(sound_).size(), qsizetype(1), 10000);
        const QString again = playingStreams(sound_).front();
        QTRY_COMPARE_WITH_TIMEOUT(mixerPercent(sound_, again), 50, 10000);

        // The player's slider sets the mixer's volume.
        live.player.setVolume(1.0f);
        QTRY_COMPARE_WITH_TIMEOUT(mixerPercent(sound_, again), 100, 10000);
        QCOMPARE(live.player.volume(), 1.0f);
    }

    // The slider and the desktop's controls show the volume as the mixer does, both ways: the
    // mixer's 30 % is 30 % in the program, and 40 % asked by the desktop is 40 % in the mixer.
    void theProgramShowsTheMixersPercentage() {
        RecordedControls controls;
        LivePlayer live;
        live.player.setMediaControls(&controls);
        const auto detach = qScopeGuard([&] { live.player.setMediaControls(nullptr); });
        live.player.setVolume(1.0f);
        live.start(icecast_.streamUrl());
        QTRY_COMPARE_WITH_TIMEOUT(live.player.state().kind, Kind::playing, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(playingStreams(sound_).size(), qsizetype(1), 10000);
        const QString stream = playingStreams(sound_).front();

        for (const int percent : {50, 30}) {
            QVERIFY(sound_.pactl({"set-sink-input-volume", stream, QStringLiteral("%1%").arg(percent)}));
            QTRY_VERIFY2_WITH_TIMEOUT(
                std::abs(controls.shown - percent / 100.0) < 0.01,
                qPrintable(QStringLiteral("%1 % shows as %2").arg(percent).arg(controls.shown)), 10000);
            QVERIFY(std::abs(live.player.mixerVolume() - percent / 100.0f) < 0.01f);
        }
        QVERIFY(controls.ask);
        controls.ask(0.4);
        QTRY_COMPARE_WITH_TIMEOUT(mixerPercent(sound_, stream), 40, 10000);
        QVERIFY(std::abs(controls.shown - 0.4) < 0.005);
        // What is stored is the amplitude the output was given, as before.
        QVERIFY(std::abs(std::get<double>(*live.settings.value("volume")) - 0.064) < 0.001);
    }

    // The output the user chose is unplugged: the station plays on the default output, and on the
    // chosen one again once it is back.
    void aChosenOutputThatIsUnpluggedPlaysOnTheDefault() {
        int module = sound_.plugOutput(QStringLiteral("usb"));
        QVERIFY(module >= 0);
        LivePlayer live;
        const auto outputs = live.player.audioOutputs();
        const auto usb = std::ranges::find_if(outputs, [](const auto& o) { return o.name == "usb"; });
        QVERIFY(usb != outputs.end());
        live.player.setAudioOutput(usb->id);

        const auto playsOn = [&](const std::string& output) {
            OutputRecorder heard(output);
            if (!heard.start()) return false;
            const Clock::time_point requested = Clock::now();
            live.start(icecast_.streamUrl());
            return QTest::qWaitFor([&] { return heard.soundAfter(requested); }, 15000);
        };
        QVERIFY(playsOn("usb"));
        live.player.stop();

        QVERIFY(sound_.unplugOutput(module));
        QVERIFY(playsOn("speakers"));
        QCOMPARE(live.player.state().kind, Kind::playing);
        QVERIFY(live.failures.empty());
        QCOMPARE(live.player.audioOutput(), usb->id);
        live.player.stop();

        module = sound_.plugOutput(QStringLiteral("usb"));
        QVERIFY(module >= 0);
        QVERIFY(playsOn("usb"));
        live.player.stop();
        QVERIFY(sound_.unplugOutput(module));
    }
};

QTEST_GUILESS_MAIN(PlayerSoundTest)
#include "PlayerSound_test.moc"
