#pragma once

#include <chrono>

namespace tolvane {

// A point in time, as the kit's records keep it. Microseconds reach back to year 1 (the
// "distant past" of dates that could not be read) and forward far enough for any record.
using Date = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

inline Date now() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

}  // namespace tolvane
