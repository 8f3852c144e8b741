#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/SingleShotTimer.h"
#include "kit/station/Coordinate.h"

namespace tolvane {

// Where a one-off position comes from (the desktop's location service; a fake in tests). Lives
// on the main thread and answers there.
class LocationSource {
public:
    using Answer = std::function<void(std::optional<Coordinate>)>;
    virtual ~LocationSource() = default;
    // Set once, before the first request: a position, or none when it failed or was refused.
    virtual void setAnswer(Answer answer) = 0;
    // Asks for one position; the answer may never come.
    virtual void requestUpdate() = 0;
};

// Finds the position once for everyone who asks while a request is under way, and gives up
// after giveUpAfter. Without a source no position is ever known.
class Locator {
public:
    using Answer = LocationSource::Answer;
    using TimerFactory = std::function<std::unique_ptr<SingleShotTimer>()>;
    static constexpr std::chrono::seconds giveUpAfter{20};

    Locator(std::unique_ptr<LocationSource> source, TimerFactory makeTimer);
    ~Locator();

    // `answer` runs exactly once on the main thread, possibly before this returns.
    void locate(Answer answer);
    bool requestUnderWay() const { return !waiting_.empty(); }

private:
    void resumeAll(std::optional<Coordinate> value);

    std::unique_ptr<LocationSource> source_;
    std::unique_ptr<SingleShotTimer> giveUp_;
    std::vector<Answer> waiting_;
    uint64_t request_ = 0;
};

}  // namespace tolvane
