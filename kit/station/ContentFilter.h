#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "kit/base/SettingsStore.h"
#include "kit/station/Station.h"

namespace tolvane {

// Whether explicit stations are hidden: one user setting, on unless the user turns it off.
struct ContentFilter {
    bool hideExplicit = true;

    ContentFilter() = default;
    explicit ContentFilter(bool hideExplicit) : hideExplicit(hideExplicit) {}

    static std::string_view defaultsKey() { return "hideExplicitStations"; }
    // Only a stored bool counts; a missing key or any other value (text included) hides.
    static ContentFilter load(const SettingsStore& store);
    void save(SettingsStore& store) const;

    std::vector<Station> apply(const std::vector<Station>& stations) const;
    bool allows(const Station& station) const { return !hides(station); }
    bool hides(const Station& station) const { return hideExplicit && station.isExplicit(); }
    bool allowsText(std::string_view text) const;

    friend bool operator==(const ContentFilter&, const ContentFilter&) = default;
};

}  // namespace tolvane

template <>
struct std::hash<tolvane::ContentFilter> {
    size_t operator()(const tolvane::ContentFilter& f) const { return std::hash<bool>{}(f.hideExplicit); }
};
