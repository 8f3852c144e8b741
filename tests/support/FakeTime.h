/*
 * Lets a test drive time by hand. Each timer keeps its deadline and handler in its owner's map
 * under its id, and advance() fires from that map, taking the optional clock along. The FakeTimers
 * must therefore outlive its timers and factories, and the clock must outlive the FakeTimers.
 */
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "app/SingleShotTimer.h"
#include "kit/base/Clock.h"

namespace testpeers {

// A clock the test sets and moves.
class FakeClock : public tolvane::Clock {
public:
    tolvane::Date now() const override { return now_; }
    void set(tolvane::Date date) { now_ = date; }
    void advance(std::chrono::milliseconds by) { now_ += by; }

private:
    tolvane::Date now_{std::chrono::seconds(1'700'000'000)};
};

// Fake time for single-shot timers: nothing fires until the test calls advance(ms), which fires
// every due timer in the order of its deadline and moves the clock along when one is given.
class FakeTimers {
public:
    explicit FakeTimers(FakeClock* clock = nullptr) : clock_(clock) {}

    std::unique_ptr<tolvane::SingleShotTimer> make() { return std::make_unique<Timer>(*this, nextID_++); }
    std::function<std::unique_ptr<tolvane::SingleShotTimer>()> factory() {
        return [this] { return make(); };
    }

    void advance(std::chrono::milliseconds by) {
        const std::chrono::milliseconds end = now_ + by;
        // Searches afresh each round, as a handler may start or cancel timers. In advance(100), a
        // handler fired at 30 that starts a 50 ms timer sees it fire at 80 in the same call; an 80
        // ms one, due at 110, stays armed.
        while (true) {
            auto next = armed_.end();
            // On equal deadlines the lower id wins, so the timer made first fires first, whichever
            // was started first.
            for (auto it = armed_.begin(); it != armed_.end(); ++it)
                if (it->second.deadline <= end &&
                    (next == armed_.end() || it->second.deadline < next->second.deadline))
                    next = it;
            if (next == armed_.end()) break;
            moveTo(next->second.deadline);
            // Taken out of the map before the call, so the handler can restart or destroy its own
            // timer.
            auto fire = std::move(next->second.fire);
            armed_.erase(next);
            fire();
        }
        moveTo(end);
    }
    size_t armedCount() const { return armed_.size(); }
    std::chrono::milliseconds elapsed() const { return now_; }

private:
    struct Armed {
        std::chrono::milliseconds deadline;
        std::function<void()> fire;
    };
    class Timer : public tolvane::SingleShotTimer {
    public:
        Timer(FakeTimers& owner, int id) : owner_(owner), id_(id) {}
        ~Timer() override { cancel(); }
        void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
            owner_.armed_[id_] = {owner_.now_ + delay, std::move(fire)};
        }
        void cancel() override { owner_.armed_.erase(id_); }

    private:
        FakeTimers& owner_;
        int id_;
    };

    void moveTo(std::chrono::milliseconds t) {
        // Moves the clock by the difference, so a date the test has set keeps its offset.
        if (clock_) clock_->advance(t - now_);
        now_ = t;
    }

    FakeClock* clock_;
    std::chrono::milliseconds now_{0};
    int nextID_ = 0;
    std::map<int, Armed> armed_;
};

}  // namespace testpeers
