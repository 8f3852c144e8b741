#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/SingleShotTimer.h"
#include "app/interfaces/MediaEngine.h"

namespace testpeers {

// A media engine that only records what it is told; the test makes its reports.
class FakeEngine : public tolvane::MediaEngine {
public:
    struct Log {
        std::vector<std::pair<std::string, int64_t>> items;  // setItem calls
        int plays = 0;
        int pauses = 0;
        std::vector<double> volumes;
        std::vector<tolvane::MediaEngine::AudioOutput> outputs;  // what audioOutputs() lists
        std::vector<std::string> outputChoices;                  // setAudioOutput calls
    };

    explicit FakeEngine(Log& log) : log_(log) {}

    void setListener(Listener* listener) override { listener_ = listener; }
    void setItem(const std::string& url, int64_t token) override { log_.items.emplace_back(url, token); }
    void play() override { ++log_.plays; }
    void pause() override { ++log_.pauses; }
    void setVolume(double volume) override { log_.volumes.push_back(volume); }
    std::vector<AudioOutput> audioOutputs() override { return log_.outputs; }
    void setAudioOutput(const std::string& id) override { log_.outputChoices.push_back(id); }

    Listener* listener() const { return listener_; }

private:
    Log& log_;
    Listener* listener_ = nullptr;
};

// A time-out that fires only when the test says so. Every armed handler is kept, so a test can
// also fire one that a later start replaced or cancelled.
class FakeTimer : public tolvane::SingleShotTimer {
public:
    struct Log {
        std::vector<std::function<void()>> armed;
        std::vector<std::chrono::milliseconds> delays;
        bool active = false;
    };
    explicit FakeTimer(Log& log) : log_(log) {}
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        log_.armed.push_back(std::move(fire));
        log_.delays.push_back(delay);
        log_.active = true;
    }
    void cancel() override { log_.active = false; }

private:
    Log& log_;
};

}  // namespace testpeers
