#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tolvane {

// A time-out that fires once on the main thread unless cancelled first; tests swap in one they
// fire by hand.
class SingleShotTimer {
public:
    virtual ~SingleShotTimer() = default;
    // Replaces any armed time-out.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
};

class QtSingleShotTimer final : public SingleShotTimer {
public:
    QtSingleShotTimer() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The handler may arm the timer again; it runs from a copy.
            auto fire = fire_;
            if (fire) fire();
        });
    }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        fire_ = std::move(fire);
        timer_.start(delay);
    }
    void cancel() override {
        timer_.stop();
        fire_ = nullptr;
    }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

}  // namespace tolvane
