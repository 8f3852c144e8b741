#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/station/Station.h"

// The readers of the directory's answers behind RadioBrowserClient's endpoints (topStations,
// search, click, vote, ...), which are defined beside them.
namespace tolvane::RadioBrowserEndpoints {

// The stations of an answer; throws RadioBrowserError (unreadable) when it is no station list or
// holds more than `asked` stations.
std::vector<Station> readStations(std::string_view bytes, int64_t asked);
// The object of a small answer, or nothing when the bytes are not one JSON object.
std::optional<nlohmann::json> readObject(std::string_view bytes);

}  // namespace tolvane::RadioBrowserEndpoints
