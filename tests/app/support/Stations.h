#pragma once

#include <string>

#include "tests/support/TestStation.h"

namespace testpeers {

// The model tests' station: a working MP3 stream; explicit by its "explicit" tag, as the decoder
// would find it.
inline tolvane::Station station(const std::string& id, const std::string& name, bool isExplicit = false) {
    tolvane::StationFields fields{.id = id, .name = name, .url = "https://stream.example/" + id};
    if (isExplicit) fields.tags = {"explicit"};
    fields.codec = "MP3";
    fields.bitrate = 128;
    fields.lastCheckOK = true;
    return tolvane::testStation(std::move(fields));
}

}  // namespace testpeers
