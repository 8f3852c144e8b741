#pragma once

#include <memory>
#include <string>
#include <vector>

#include "MediaEngine.h"

namespace tolvane {

// The media engine on GStreamer: a fresh playbin for every start, audio only. Reports come from
// GStreamer's threads (a synchronous bus handler and pad probes), so they do not depend on the
// event loop that the owner runs.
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
        // Whether construction starts the warm-up (loading the plugins a first start needs, off
        // the caller's thread); otherwise startWarmUp() does, and a start before it loads what it
        // needs itself.
        bool warmUpAtOnce = true;
    };

    // Starts the warm-up once per process; later calls do nothing.
    static void startWarmUp();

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

private:
    void closeStream();

    Options options_;
    Listener* listener_ = nullptr;
    std::string url_;
    int64_t token_ = 0;
    double volume_ = 1.0;
    std::shared_ptr<Stream> stream_;
    std::unique_ptr<Devices> devices_;
};

}  // namespace tolvane
