#pragma once

#include <string>

#include "kit/station/Station.h"

namespace testpeers {

// Every test station is made here, so a change to how stations are built is one edit.
inline tolvane::Station station(const std::string& id, const std::string& name, bool isExplicit = false) {
    tolvane::Station s(id, name, "https://stream.example/" + id, "", "", "", {}, "", "", "", {}, "MP3", 128,
                       false, true, 0, 0, 0, std::nullopt, std::nullopt, std::nullopt);
    s.isExplicit = isExplicit;
    return s;
}

}  // namespace testpeers
