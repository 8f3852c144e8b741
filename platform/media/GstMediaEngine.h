#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/interfaces/MediaEngine.h"

class QObject;

namespace tolvane {

// The media engine on GStreamer: a fresh playbin for every start, audio only. Reports come from
// GStreamer's threads (a synchronous bus handler and pad probes) and from the engine's own thread,
// which connects again a live stream that dropped, so they do not depend on the event loop that
// the owner runs.
class GstMediaEngine final : public MediaEngine {
public:
    struct Options {
        // A gst-launch description of the audio sink ("fakesink sync=true" in tests); empty for the
        // desktop's default output.
        std::string audioSink;
        // A PEM file of certificate authorities trusted for https streams instead of the system's.
        std::string caFile;
        // How long the HTTP source waits for data before it retries, and how often it retries.
        // Together they stay below the player's start time-out.
        int httpTimeoutSeconds = 5;
        int httpRetries = 1;
        // A live stream that drops after it played is connected again: first after `firstRetry`,
        // then each time after twice the pause before (at most `longestRetry`), until
        // `recoveryWindow` has passed since the drop; then it fails.
        std::chrono::milliseconds firstRetry{1000};
        std::chrono::milliseconds longestRetry{8000};
        std::chrono::milliseconds recoveryWindow{60000};
        // Whether this machine has no network at all; empty: as the system says.
        std::function<bool()> offline;
        // Whether construction starts the warm-up (loading the plugins a first start needs, off
        // the caller's thread); otherwise startWarmUp() does, and a start before it loads what it
        // needs itself.
        bool warmUpAtOnce = true;
    };

    // Starts the warm-up once per process; later calls do nothing.
    static void startWarmUp();
    // Starts loading, once per process and off the caller's thread, what only a stream needs (its
    // demuxers, decoders and typefinders: tens of megabytes). The first start does it otherwise.
    static void startStreamWarmUp();

    GstMediaEngine();
    explicit GstMediaEngine(Options options);
    ~GstMediaEngine() override;

    void setListener(Listener* listener) override;
    void setItem(const std::string& url, int64_t token) override;
    void play() override;
    void pause() override;
    void setVolume(double volume) override;
    // The sinks a GStreamer device monitor finds in the class "Audio/Sink".
    std::vector<AudioOutput> audioOutputs() override;
    // A stream that plays is started again on the new output, so the sound pauses briefly.
    void setAudioOutput(const std::string& id) override;

    struct Stream;
    struct Devices;
    // What a stream's threads tell the engine's own thread about a stream that played, or about
    // one connected again after it dropped.
    struct Event;

private:
    using Clock = std::chrono::steady_clock;
    // A live stream that dropped: when, how long the next pause is, when the next connection is
    // due (none while one is under way) and what went wrong last.
    struct Drop;

    void startStream(bool again);
    void closeStream();
    void post(Event event);
    void recover();
    void handle(const Event& event);
    void dropped(const Event& event);
    std::optional<Clock::time_point> attend();
    void giveUp();

    Options options_;
    // Holds the connection that follows the system's network state.
    std::unique_ptr<QObject> networkWatch_;
    Listener* listener_ = nullptr;
    std::atomic<double> volume_{1.0};
    // Guards what follows against the engine's own thread.
    std::mutex mutex_;
    std::string url_;
    int64_t token_ = 0;
    std::string chosenOutput_;
    std::shared_ptr<Stream> stream_;
    std::unique_ptr<Drop> drop_;
    uint64_t streams_ = 0;
    std::unique_ptr<Devices> devices_;
    // The streams' events for the engine's own thread.
    std::mutex eventsMutex_;
    std::condition_variable wake_;
    std::vector<Event> events_;
    bool quitting_ = false;
    std::thread recovery_;
};

}  // namespace tolvane
