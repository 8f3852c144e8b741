// Feeds arbitrary bytes to the tolerant station list reader, then writes back and re-reads what it
// accepted: reading must never crash, and what was written must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/station/StationJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<tolvane::Station> stations;
    try {
        stations = tolvane::decodeStations(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const tolvane::KitJSON::DecodingError&) {
        return 0;
    }
    const tolvane::KitJSON::Encoder encoder = tolvane::KitJSON::makeEncoder();
    nlohmann::json array = nlohmann::json::array();
    for (const auto& station : stations) array.push_back(tolvane::StationJSON::encode(station, encoder));
    const auto again = tolvane::decodeStations(encoder.encode(array));
    if (again.size() != stations.size()) std::abort();
    return 0;
}
