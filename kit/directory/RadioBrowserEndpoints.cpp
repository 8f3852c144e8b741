// The directory operations the program calls, built on RadioBrowserClient::request.

#include <nlohmann/json.hpp>

#include <algorithm>

#include "kit/directory/RadioBrowser.h"
#include "kit/station/StationJSON.h"

namespace tolvane {

namespace {

constexpr std::string_view stationSearchPath = "/json/stations/search";

// An answer longer than what was asked for is no answer to the question: refusing it bounds the
// memory and time a server can make the client spend.
std::vector<Station> readStations(std::string_view bytes, int64_t asked) {
    try {
        return decodeStations(bytes, static_cast<size_t>(std::max<int64_t>(asked, 0)));
    } catch (const KitJSON::DecodingError&) {
        throw RadioBrowserError::unreadable();
    }
}

// The object of a small answer, or nothing when the bytes are not one JSON object.
std::optional<nlohmann::json> readObject(std::string_view bytes) {
    nlohmann::json value = nlohmann::json::parse(bytes, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

// A key of an optional field: absent and null both mean absent; another type than `expected`
// makes the whole answer unreadable (nothing).
const nlohmann::json* optionalMember(const nlohmann::json& object, const char* key,
                                     nlohmann::json::value_t expected, bool& readable) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    if (it->type() != expected) readable = false;
    return readable ? &*it : nullptr;
}

std::string decimal(int64_t value) {
    return std::to_string(value);
}

}  // namespace

std::vector<Station> RadioBrowserClient::topStations(int64_t limit, std::stop_token stop) {
    const std::vector<QueryItem> query = {
        {"limit", decimal(limit)}, {"order", "clickcount"}, {"reverse", "true"}, {"hidebroken", "true"}};
    return readStations(request(std::string(stationSearchPath), query, std::move(stop)), limit);
}

std::vector<Station> RadioBrowserClient::searchStations(const std::string& name, int64_t limit,
                                                        std::stop_token stop) {
    const std::vector<QueryItem> query = {{"name", name},
                                          {"limit", decimal(limit)},
                                          {"order", "clickcount"},
                                          {"reverse", "true"},
                                          {"hidebroken", "true"}};
    return readStations(request(std::string(stationSearchPath), query, std::move(stop)), limit);
}

std::vector<Station> RadioBrowserClient::stationsByUUID(const std::vector<std::string>& identifiers,
                                                        std::stop_token stop) {
    std::vector<Station> stations;
    for (size_t start = 0; start < identifiers.size(); start += uuidBatchSize) {
        const size_t end = std::min(start + uuidBatchSize, identifiers.size());
        std::string joined;
        for (size_t i = start; i < end; ++i) {
            if (i > start) joined += ',';
            joined += identifiers[i];
        }
        // A failure here leaves with an exception, so the batches already read are dropped.
        std::vector<Station> batch = readStations(request("/json/stations/byuuid", {{"uuids", joined}}, stop),
                                                  static_cast<int64_t>(end - start));
        if (stations.empty()) {
            stations = std::move(batch);
        } else {
            stations.insert(stations.end(), std::make_move_iterator(batch.begin()),
                            std::make_move_iterator(batch.end()));
        }
    }
    return stations;
}

std::optional<Url> RadioBrowserClient::click(const std::string& identifier, std::stop_token stop) {
    const auto segment = pathSegment(identifier);
    if (!segment) throw RadioBrowserError::unreadable();
    const std::string body = request("/json/url/" + *segment, {}, std::move(stop));

    const auto answer = readObject(body);
    if (!answer) return std::nullopt;
    bool readable = true;
    const auto* ok = optionalMember(*answer, "ok", nlohmann::json::value_t::boolean, readable);
    const auto* url = optionalMember(*answer, "url", nlohmann::json::value_t::string, readable);
    if (!readable) return std::nullopt;
    if (ok && !ok->get<bool>()) return std::nullopt;
    if (!url) return std::nullopt;
    return Url::parse(url->get_ref<const std::string&>());
}

bool RadioBrowserClient::vote(const std::string& identifier, std::stop_token stop) {
    const auto segment = pathSegment(identifier);
    if (!segment) throw RadioBrowserError::unreadable();
    const std::string body = request("/json/vote/" + *segment, {}, std::move(stop));

    const auto answer = readObject(body);
    if (!answer) return false;
    const auto ok = answer->find("ok");
    return ok != answer->end() && ok->is_boolean() && ok->get<bool>();
}

}  // namespace tolvane
