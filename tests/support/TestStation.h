#pragma once

#include <string>
#include <utility>

#include "kit/station/Station.h"

namespace tolvane {

// A station for tests, built and derived as the decoder builds one. A name left empty becomes
// "Station <id>", a stream address left empty "http://example.invalid/<id>".
inline Station testStation(StationFields fields) {
    if (fields.name.empty()) fields.name = "Station " + fields.id;
    if (fields.url.empty()) fields.url = "http://example.invalid/" + fields.id;
    return Station(std::move(fields));
}

}  // namespace tolvane
