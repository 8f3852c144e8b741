#pragma once

#include <functional>
#include <optional>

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

}  // namespace tolvane
