#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/interfaces/MediaEngine.h"

class QObject;

namespace tolvane {

// The media engine on GStreamer: a fresh playbin for every start, audio only. Reports come from
// GStreamer's threads (a synchronous bus handler and pad probes) and from the engine's own thread,
// which makes and closes the pipelines and connects again a live stream that dropped, so they do
// not depend on the event loop that the owner runs.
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
    // Waits a moment for the engine's thread to close the stream; one that a hung sound server
    // holds is left to finish by itself, and reports to no one from then on.
    ~GstMediaEngine() override;

    // None of these waits for GStreamer: the engine's own thread builds, starts and closes the
    // pipelines, in the order they were asked for, so a sound server that does not answer holds up
    // that thread and never the caller's.
    void setListener(Listener* listener) override;
    void setItem(const std::string& url, int64_t token) override;
    void play() override;
    void pause() override;
    void setVolume(double volume) override;
    // The sinks a GStreamer device monitor finds in the class "Audio/Sink"; none when the sound
    // server does not answer within a second.
    std::vector<AudioOutput> audioOutputs() override;
    // A stream that plays is started again on the new output, so the sound pauses briefly.
    void setAudioOutput(const std::string& id) override;

    struct Stream;
    struct Devices;
    // What a stream's threads tell the engine's own thread about a stream that played, or about
    // one connected again after it dropped.
    struct Event;
    // Everything the engine's own thread works on; it outlives the engine while that thread ends.
    struct Core;
    // Hands reports on to the listener until the engine goes.
    class ListenerSlot;

private:
    // Holds the connection that follows the system's network state.
    std::unique_ptr<QObject> networkWatch_;
    std::shared_ptr<Core> core_;
    std::future<void> ended_;
};

}  // namespace tolvane
