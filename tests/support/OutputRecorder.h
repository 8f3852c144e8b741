#pragma once

// Records what reaches an output of the sound server (its monitor), in windows of 10 ms, each loud
// or silent, timed by when it was heard.

#include <gst/gst.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testpeers {

class OutputRecorder {
public:
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::milliseconds;
    static constexpr int kRate = 44100;
    static constexpr int kWindow = kRate / 100;

    struct Window {
        Clock::time_point at;
        bool loud;
    };

    explicit OutputRecorder(std::string output = "speakers") : output_(std::move(output)) {}
    OutputRecorder(const OutputRecorder&) = delete;
    OutputRecorder& operator=(const OutputRecorder&) = delete;
    ~OutputRecorder() { stop(); }

    bool start() {
        gst_init(nullptr, nullptr);
        const std::string description = "pulsesrc device=" + output_ +
                                        ".monitor buffer-time=40000 latency-time=10000 ! audioconvert ! "
                                        "audio/x-raw,format=S16LE,channels=1,rate=" +
                                        std::to_string(kRate) +
                                        " ! fakesink name=tap signal-handoffs=true sync=false";
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error != nullptr) g_error_free(error);
        if (pipeline_ == nullptr) return false;
        GstElement* tap = gst_bin_get_by_name(GST_BIN(pipeline_), "tap");
        g_signal_connect(tap, "handoff", G_CALLBACK(onHandoff), this);
        gst_object_unref(tap);
        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;
        // Recording has begun once the first window is in.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(15);
        while (windows().empty()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(Ms(10));
        }
        return true;
    }

    void stop() {
        if (pipeline_ == nullptr) return;
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }

    std::vector<Window> windows() const {
        std::lock_guard lock(mutex_);
        return windows_;
    }

    // Whether the output was loud at some moment after `since`.
    bool soundAfter(Clock::time_point since) const {
        for (const Window& w : windows())
            if (w.loud && w.at > since) return true;
        return false;
    }

    // When the sound began after `since` that went on without a silence longer than `longestGap`
    // for `span`; none when it has not (yet).
    std::optional<Clock::time_point> continuousSoundAfter(Clock::time_point since, Ms longestGap,
                                                          Ms span) const {
        const auto all = windows();
        std::optional<Clock::time_point> begin;
        Clock::time_point lastLoud;
        for (const Window& w : all) {
            if (w.at <= since) continue;
            if (w.loud) {
                if (!begin || w.at - lastLoud > longestGap + Ms(10)) begin = w.at;
                lastLoud = w.at;
                if (w.at - *begin >= span) return begin;
            }
        }
        return std::nullopt;
    }

    // The silences longer than `longest` between the first sound after `from` and `until`.
    std::vector<std::pair<Clock::time_point, Ms>> gaps(Clock::time_point from, Clock::time_point until,
                                                       Ms longest) const {
        std::vector<std::pair<Clock::time_point, Ms>> found;
        std::optional<Clock::time_point> lastLoud;
        for (const Window& w : windows()) {
            if (w.at <= from || w.at > until) continue;
            if (!w.loud) continue;
            if (lastLoud && w.at - *lastLoud > longest + Ms(10))
                found.emplace_back(*lastLoud, std::chrono::duration_cast<Ms>(w.at - *lastLoud - Ms(10)));
            lastLoud = w.at;
        }
        return found;
    }

private:
    static void onHandoff(GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
        auto& self = *static_cast<OutputRecorder*>(data);
        const Clock::time_point arrived = Clock::now();
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
        const auto* samples = reinterpret_cast<const int16_t*>(map.data);
        const size_t count = map.size / 2;
        std::lock_guard lock(self.mutex_);
        for (size_t i = 0; i < count; ++i) {
            self.sum_ += double(samples[i]) * samples[i];
            if (++self.inWindow_ < kWindow) continue;
            // Each window ends when its last sample arrived, less the samples that followed it.
            const auto after = std::chrono::microseconds((count - 1 - i) * 1000000 / kRate);
            self.windows_.push_back({arrived - after, std::sqrt(self.sum_ / kWindow) > 200});
            self.sum_ = 0;
            self.inWindow_ = 0;
        }
        gst_buffer_unmap(buffer, &map);
    }

    std::string output_;
    GstElement* pipeline_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<Window> windows_;
    double sum_ = 0;
    int inWindow_ = 0;
};

}  // namespace testpeers
