#pragma once

#include "kit/base/Date.h"

namespace tolvane {

// "Now" for the model and the updater; tests set it by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
};

class SystemClock final : public Clock {
public:
    Date now() const override { return tolvane::now(); }
};

}  // namespace tolvane
