#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Date.h"
#include "kit/base/Url.h"

namespace tolvane {

// One directory station as the whole program sees it. The last two fields are derived once, when
// the record is built or decoded; assigning another field later does not recompute them.
struct Station {
    std::string id;
    std::string name;
    std::string url;
    std::string urlResolved;
    std::string homepage;
    std::string favicon;
    std::vector<std::string> tags;
    std::string country;
    std::string countryCode;
    std::string state;
    std::vector<std::string> languages;
    std::string codec;
    int64_t bitrate = 0;
    bool hls = false;
    bool lastCheckOK = false;
    int64_t votes = 0;
    int64_t clickCount = 0;
    int64_t clickTrend = 0;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<Date> lastChange;
    std::string searchKey;
    bool isExplicit = false;

    // The directory's JSON form (StationJSON.h keeps the JSON libraries out of this header).
    enum class Keys;
    struct Lenient;

    Station() = default;
    // Normalises tags, the country code, the codec and the languages, then derives searchKey and
    // isExplicit. Trims nothing and checks no range.
    Station(std::string id, std::string name, std::string url, std::string urlResolved, std::string homepage,
            std::string favicon, std::vector<std::string> tags, std::string country, std::string countryCode,
            std::string state, std::vector<std::string> languages, std::string codec, int64_t bitrate, bool hls,
            bool lastCheckOK, int64_t votes, int64_t clickCount, int64_t clickTrend,
            std::optional<double> latitude, std::optional<double> longitude, std::optional<Date> lastChange);

    std::optional<Url> streamURL() const;
    bool isHTTPS() const;
    std::optional<Url> homepageURL() const;
    std::optional<Url> faviconURL() const;
    bool hasCoordinate() const { return latitude.has_value() && longitude.has_value(); }
    std::string detailLine() const;

    // All 23 fields; texts compare canonically (NFC).
    friend bool operator==(const Station& a, const Station& b);
};

}  // namespace tolvane

template <>
struct std::hash<tolvane::Station> {
    size_t operator()(const tolvane::Station& s) const;
};
