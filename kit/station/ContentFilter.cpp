/*
 * Loads and saves the setting that hides explicit stations and applies it to station lists and
 * loose text.
 */
#include "kit/station/ContentFilter.h"

#include "kit/station/ExplicitWords.h"

namespace tolvane {

ContentFilter ContentFilter::load(const SettingsStore& store) {
    const std::optional<SettingValue> stored = store.value(defaultsKey());
    if (stored)
        if (const bool* value = std::get_if<bool>(&*stored)) return ContentFilter(*value);
    return ContentFilter(true);
}

void ContentFilter::save(SettingsStore& store) const {
    store.setValue(defaultsKey(), hideExplicit);
}

std::vector<Station> ContentFilter::apply(const std::vector<Station>& stations) const {
    // With the filter off the list is copied whole; otherwise the kept stations stay in their
    // order and the input is untouched.
    if (!hideExplicit) return stations;
    std::vector<Station> kept;
    kept.reserve(stations.size());
    for (const Station& station : stations)
        if (!station.isExplicit()) kept.push_back(station);
    return kept;
}

bool ContentFilter::allowsText(std::string_view text) const {
    return !hideExplicit || !ExplicitWords::isExplicit(text);
}

}  // namespace tolvane
