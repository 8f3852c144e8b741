#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// A working station with tags, a country and a popularity, for lists that are searched and ranked.
inline tolvane::Station rankedStation(const std::string& id, const std::string& name,
                                      std::vector<std::string> tags = {}, const std::string& code = "",
                                      const std::string& country = "", int64_t clicks = 0,
                                      int64_t votes = 0) {
    tolvane::StationFields fields{.id = id, .name = name, .url = "https://stream.example/" + id};
    fields.tags = std::move(tags);
    fields.countryCode = code;
    fields.country = country;
    fields.clickCount = clicks;
    fields.votes = votes;
    fields.codec = "MP3";
    fields.bitrate = 128;
    fields.lastCheckOK = true;
    return tolvane::testStation(std::move(fields));
}

}  // namespace testpeers
