// Start-up of a live stream: from Player.start to the playing report (audio flowing at the sink),
// beside a playbin with GStreamer's default buffering (what gst-launch-1.0 playbin does), and the
// delay from an Icecast title update to onSong. Needs a local Icecast mount; bench/player_startup.sh
// starts one and sets TOLVANE_BENCH_STREAM_URL (and TOLVANE_BENCH_ADMIN_URL for the title update).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <gst/gst.h>

#include <cstdlib>

#include "app/Player.h"
#include "kit/base/SettingsStore.h"
#include "platform/media/GstMediaEngine.h"
#include "tests/support/OutputRecorder.h"
#include "tests/support/TestStation.h"

using namespace tolvane;

namespace {

// Makes the one QCoreApplication on the first call and hands the same one to later callers, as Qt
// allows a single instance per process. It keeps references to argc and argv, so these are static,
// and the instance is never deleted.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "player_startup_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// Treats a variable that is set but empty like one that is not set, so callers need only a null
// check.
const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Polls done while running the Qt event loop on this thread, so that queued callbacks can set what
// done looks at. The condition is tested before the clock, so one that already holds succeeds even
// with a timeout of 0. Each round handles events for up to about 2 ms and then sleeps 0.5 ms,
// which bounds how finely the callers can measure. A condition that never holds turns the call
// into a plain wait that still handles events.
bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(500);
    }
    return true;
}

// The fakesink discards the audio but, with sync=true, still holds each buffer until its time on
// the clock, so the stream runs at playback speed without a sound device. The player is given
// settings by reference, so callers declare the settings first and they outlive it.
std::unique_ptr<Player> makePlayer(MemorySettingsStore& settings) {
    GstMediaEngine::Options options;
    options.audioSink = "fakesink sync=true";
    return std::make_unique<Player>(settings, std::make_unique<GstMediaEngine>(options));
}

// Times the span from Player.start to onStarted. The stop and the pause after it come after
// SetIterationTime, so they are not part of the manual time.
void BM_PlayerStartToAudio(benchmark::State& state) {
    const char* url = env("TOLVANE_BENCH_STREAM_URL");
    if (url == nullptr) {
        state.SkipWithError("TOLVANE_BENCH_STREAM_URL is not set (run bench/player_startup.sh)");
        return;
    }
    app();
    MemorySettingsStore settings;
    auto player = makePlayer(settings);
    bool started = false;
    player->onStarted = [&started](const Station&) { started = true; };
    for (auto _ : state) {
        // Without this reset a second iteration would see the report of the one before and measure
        // almost nothing.
        started = false;
        QElapsedTimer clock;
        clock.start();
        player->start(testStation({.id = "bench", .name = "Bench Radio", .url = url, .urlResolved = url}),
                      url);
        if (!spinUntil([&] { return started; }, 20000)) {
            state.SkipWithError("the stream did not start");
            break;
        }
        // SetIterationTime takes seconds: 250,000,000 ns is reported as 0.25.
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        player->stop();
        QThread::msleep(300);
    }
}

// The first start of a fresh process, a moment after the player was made (as when the program has
// opened and the user picks a station); run alone, once per process (bench/player_startup.sh).
// Argument 1: the user clicked or typed in the window as the player was made, which is when the
// program starts loading the stream plugins; 0: nothing came before the start (a media key).
void BM_FirstStartToAudio(benchmark::State& state) {
    const char* url = env("TOLVANE_BENCH_STREAM_URL");
    if (url == nullptr) {
        state.SkipWithError("TOLVANE_BENCH_STREAM_URL is not set (run bench/player_startup.sh)");
        return;
    }
    app();
    MemorySettingsStore settings;
    auto player = makePlayer(settings);
    bool started = false;
    player->onStarted = [&started](const Station&) { started = true; };
    if (state.range(0) == 1) GstMediaEngine::startStreamWarmUp();
    // The condition is never true, so this handles events for about 1.5 s. Work begun by making
    // the player or by the warm-up gets that time before the clock starts.
    spinUntil([] { return false; }, 1500);
    // The flag is not reset in here, which holds only while the benchmark is registered with a
    // single iteration.
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        player->start(testStation({.id = "bench", .name = "Bench Radio", .url = url, .urlResolved = url}),
                      url);
        if (!spinUntil([&] { return started; }, 20000)) {
            state.SkipWithError("the stream did not start");
            break;
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        player->stop();
    }
}

// playbin as gst-launch-1.0 runs it: default flags and buffering, held in PAUSED until the
// buffering queue reports 100 %.
void BM_PlaybinDefaultsStartToAudio(benchmark::State& state) {
    const char* url = env("TOLVANE_BENCH_STREAM_URL");
    if (url == nullptr) {
        state.SkipWithError("TOLVANE_BENCH_STREAM_URL is not set (run bench/player_startup.sh)");
        return;
    }
    // No player is made in this benchmark, so GStreamer is initialised directly. Repeated calls of
    // gst_init do no harm.
    gst_init(nullptr, nullptr);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        // TRUE gives the bin ghost pads for its unlinked pads; without them playbin could not link
        // to it.
        GstElement* sink = gst_parse_bin_from_description("fakesink sync=true", TRUE, nullptr);
        // playbin takes ownership of both sinks, so only the bus and playbin itself are released
        // at the end.
        g_object_set(playbin, "uri", url, "audio-sink", sink, "video-sink",
                     gst_element_factory_make("fakesink", nullptr), nullptr);
        GstBus* bus = gst_element_get_bus(playbin);
        // PAUSED makes the pipeline connect and preroll. The step to PLAYING is taken by the
        // message handling below.
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        bool playing = false;
        bool buffering = false;
        bool prerolled = false;
        while (!playing && clock.elapsed() < 30000) {
            // The 100 ms limit lets the loop look at its deadline again even when the bus stays
            // quiet.
            GstMessage* m = gst_bus_timed_pop(bus, 100 * GST_MSECOND);
            if (m == nullptr) continue;
            switch (GST_MESSAGE_TYPE(m)) {
                case GST_MESSAGE_BUFFERING: {
                    gint percent = 0;
                    gst_message_parse_buffering(m, &percent);
                    // A report of 40 % holds the pipeline in PAUSED and one of 100 % lets it play.
                    // A later drop below 100 pauses it again.
                    buffering = percent < 100;
                    gst_element_set_state(playbin, buffering ? GST_STATE_PAUSED : GST_STATE_PLAYING);
                    break;
                }
                case GST_MESSAGE_ASYNC_DONE:
                    prerolled = true;
                    // Covers a stream for which no buffering is under way. Otherwise the report of
                    // 100 % starts playback, and starting here would cut the buffering short.
                    if (!buffering) gst_element_set_state(playbin, GST_STATE_PLAYING);
                    break;
                case GST_MESSAGE_STATE_CHANGED:
                    // The elements inside playbin post their own state changes on the same bus;
                    // only those of the whole pipeline count.
                    if (GST_MESSAGE_SRC(m) == GST_OBJECT(playbin)) {
                        GstState now;
                        gst_message_parse_state_changed(m, nullptr, &now, nullptr);
                        // PLAYING counts only once ASYNC_DONE has been seen, so the steps through
                        // READY and PAUSED leave this false and the loop goes on.
                        playing = now == GST_STATE_PLAYING && prerolled;
                    }
                    break;
                case GST_MESSAGE_ERROR:
                    state.SkipWithError("playbin failed");
                    // Set only to leave the loop; nothing is playing here.
                    playing = true;
                    break;
                default:
                    break;
            }
            gst_message_unref(m);
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        // An element has to be back in NULL before its last reference goes, so this comes ahead of
        // the unrefs.
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(bus);
        gst_object_unref(playbin);
        QThread::msleep(300);
    }
}

// Starts one stream outside the timed loop, then times each title update from launching curl to
// the matching onSong. The figure therefore includes the start of the curl process and its
// request.
void BM_TitleUpdateToSong(benchmark::State& state) {
    const char* url = env("TOLVANE_BENCH_STREAM_URL");
    const char* admin = env("TOLVANE_BENCH_ADMIN_URL");
    if (url == nullptr || admin == nullptr) {
        state.SkipWithError("TOLVANE_BENCH_STREAM_URL or TOLVANE_BENCH_ADMIN_URL is not set");
        return;
    }
    app();
    MemorySettingsStore settings;
    auto player = makePlayer(settings);
    std::string lastTitle;
    player->onSong = [&lastTitle](const Song& song, const Station&) { lastTitle = song.title; };
    player->start(testStation({.id = "bench", .name = "Bench Radio", .url = url, .urlResolved = url}), url);
    if (!spinUntil([&] { return player->state().kind == Player::State::Kind::playing; }, 20000)) {
        state.SkipWithError("the stream did not start");
        return;
    }
    static int n = 0;  // titles stay new across repetitions
    for (auto _ : state) {
        const std::string song = "Bench Song " + std::to_string(++n);
        // The stream title carries artist and song, while the wait below compares only the song.
        // For the first update "Bench Artist - Bench Song 1" has to arrive as a song titled "Bench
        // Song 1".
        const QString title = QStringLiteral("Bench Artist - ") + QString::fromStdString(song);
        QProcess curl;
        QElapsedTimer clock;
        clock.start();
        // The encoded title is appended directly, so the admin address has to end where the
        // title's value begins. Spaces become %20, which keeps the title a single query value.
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"),
                    QString::fromUtf8(admin) + QString::fromLatin1(QUrl::toPercentEncoding(title))});
        if (!spinUntil([&] { return lastTitle == song; }, 20000)) {
            state.SkipWithError("no song arrived");
            break;
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        // Comes after the time is recorded, so curl's exit is not measured. Destroying a QProcess
        // that still runs would kill it.
        curl.waitForFinished(5000);
    }
    player->stop();
}

// From Player.start to the moment from which the sound server's output plays the stream without a
// gap over 50 ms for 5 s, on the desktop's default output (PULSE_SERVER names the sound server; the
// script records its output "speakers").
void BM_StartToContinuousAudio(benchmark::State& state) {
    const char* url = env("TOLVANE_BENCH_STREAM_URL");
    if (url == nullptr || env("PULSE_SERVER") == nullptr) {
        state.SkipWithError(
            "TOLVANE_BENCH_STREAM_URL or PULSE_SERVER is not set (run bench/player_startup.sh)");
        return;
    }
    app();
    // Recording starts before the player does, so the recorder is already running at the moment
    // each request is made.
    testpeers::OutputRecorder output;
    if (!output.start()) {
        state.SkipWithError("the sound server's output cannot be recorded");
        return;
    }
    MemorySettingsStore settings;
    // Uses the engine's default options rather than makePlayer, whose fakesink would give the
    // recorder nothing to hear.
    auto player = std::make_unique<Player>(settings, std::make_unique<GstMediaEngine>());
    spinUntil([] { return false; }, 1500);
    using std::chrono::milliseconds;
    for (auto _ : state) {
        const auto requested = testpeers::OutputRecorder::Clock::now();
        player->start(testStation({.id = "bench", .name = "Bench Radio", .url = url, .urlResolved = url}),
                      url);
        std::optional<testpeers::OutputRecorder::Clock::time_point> continuous;
        // The condition stores the time point it finds, for use after the wait. It needs 5 s of
        // sound to succeed, so the 30 s limit has to cover the start of the stream and that whole
        // stretch.
        if (!spinUntil(
                [&] {
                    return (continuous =
                                output.continuousSoundAfter(requested, milliseconds(50), milliseconds(5000)))
                        .has_value();
                },
                30000)) {
            state.SkipWithError("no continuous sound");
            break;
        }
        // Measures to the moment the sound became continuous, not to when the wait noticed it.
        // Sound that is steady from 0.8 s on is confirmed only near 5.8 s, yet 0.8 is reported.
        state.SetIterationTime(std::chrono::duration<double>(*continuous - requested).count());
        player->stop();
        QThread::msleep(500);
    }
}

// From Player.start to the failed report, for a server that cannot give a stream.
void BM_StartToFailure(benchmark::State& state, const std::string& url) {
    app();
    MemorySettingsStore settings;
    auto player = makePlayer(settings);
    bool failed = false;
    player->onFailed = [&failed](const Station&, const std::string&, FailureCause) { failed = true; };
    for (auto _ : state) {
        // Cleared before each start, or the failure of an earlier iteration would end the wait at
        // once.
        failed = false;
        QElapsedTimer clock;
        clock.start();
        player->start(testStation({.id = "bench", .name = "Bench Radio", .url = url, .urlResolved = url}),
                      url);
        if (!spinUntil([&] { return failed; }, 30000)) {
            state.SkipWithError("no failure was reported");
            break;
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        // Puts the player's message beside the time, so the output shows which failure was
        // measured.
        state.SetLabel(player->state().message);
    }
}

// TOLVANE_BENCH_FAILURES holds "name=url" entries separated by ";".
const bool failureBenchmarks = [] {
    // Runs during static initialisation, before main, so the entries are registered by the time
    // the benchmarks are run. It must not rely on app() or GStreamer being set up.
    const char* list = env("TOLVANE_BENCH_FAILURES");
    if (list == nullptr) return false;
    const std::string text = list;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        // The last entry needs no separator. In "silent=u1;b=u2" the first entry ends at 9 and the
        // next starts at 10; no further ";" is found, so end becomes 14 and start 15, which stops
        // the loop.
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        start = end + 1;
        // Splits at the first "=", so a URL with "=" in its query stays whole. An entry without
        // one is skipped, including the empty entry between two separators.
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = entry.substr(0, eq);
        benchmark::RegisterBenchmark(("BM_StartToFailure/" + name).c_str(), BM_StartToFailure,
                                     entry.substr(eq + 1))
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(name == "silent" ? 3 : 7)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

// Registered first: in a run of all benchmarks its start is the process's first.
BENCHMARK(BM_FirstStartToAudio)
    ->ArgName("afterInput")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// One start per repetition, so the median over the repetitions is the median start.
BENCHMARK(BM_PlayerStartToAudio)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
// Registered with the same settings as BM_PlayerStartToAudio, so the two medians can be set side
// by side.
BENCHMARK(BM_PlaybinDefaultsStartToAudio)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
// Manual time matters most here: the wall time of a run includes the seconds needed to confirm the
// sound.
BENCHMARK(BM_StartToContinuousAudio)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
// With one iteration per repetition, each title update is measured on a newly started stream.
BENCHMARK(BM_TitleUpdateToSong)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
