#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/SingleShotTimer.h"
#include "app/interfaces/LocationSource.h"
#include "kit/station/Coordinate.h"

namespace tolvane {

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
