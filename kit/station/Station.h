#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Date.h"
#include "kit/base/Url.h"

namespace tolvane {

// The fields of a station that are given, in the order of the directory's record. Build a station
// from them with designated initialisers: Station({.id = "a", .name = "Radio One"}). Every member
// has an initialiser, so that the ones a designated list leaves out raise no warning.
struct StationFields {
    std::string id{};
    std::string name{};
    std::string url{};
    std::string urlResolved{};
    std::string homepage{};
    std::string favicon{};
    std::vector<std::string> tags{};
    std::string country{};
    std::string countryCode{};
    std::string state{};
    std::vector<std::string> languages{};
    std::string codec{};
    int64_t bitrate = 0;
    bool hls = false;
    bool lastCheckOK = false;
    int64_t votes = 0;
    int64_t clickCount = 0;
    int64_t clickTrend = 0;
    std::optional<double> latitude{};
    std::optional<double> longitude{};
    std::optional<Date> lastChange{};
};

// One directory station as the whole program sees it: the given fields and two derived once, when
// the station is built or decoded. Assigning a given field later does not recompute them.
class Station : public StationFields {
public:
    // The directory's JSON form (StationJSON.h keeps the JSON libraries out of this header).
    enum class Keys;
    struct Lenient;

    // The station of empty fields.
    Station();
    // Normalises tags, the country code, the codec and the languages, then derives searchKey and
    // isExplicit. Trims nothing and checks no range.
    explicit Station(StationFields fields);

    // The folded name, country, country code, tags and languages, joined by " | ".
    const std::string& searchKey() const { return searchKey_; }
    // The name or a tag holds an explicit word.
    bool isExplicit() const { return isExplicit_; }

    std::optional<Url> streamURL() const;
    bool isHTTPS() const;
    std::optional<Url> homepageURL() const;
    std::optional<Url> faviconURL() const;
    bool hasCoordinate() const { return latitude.has_value() && longitude.has_value(); }
    std::string detailLine() const;

    // All 23 fields; texts compare canonically (NFC).
    friend bool operator==(const Station& a, const Station& b);

private:
    std::string searchKey_;
    bool isExplicit_ = false;
};

}  // namespace tolvane

template <>
struct std::hash<tolvane::Station> {
    size_t operator()(const tolvane::Station& s) const;
};
