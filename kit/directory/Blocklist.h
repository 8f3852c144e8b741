#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// A removed-stations list: the stations the program must not offer. Its file is one JSON object,
// {"stations": ["<identifier>", ...]}, identifiers in any letter case.
struct Blocklist {
    std::vector<std::string> stations;

    // The identifiers in file order, duplicates and letter case untouched. Bytes that are not
    // such an object (not JSON, no "stations", a value that is not an array of texts) give none.
    static std::vector<std::string> parse(std::string_view bytes);
    // The identifiers lower-cased (Unicode case mapping, nothing else changed), as the set the
    // refresh drops.
    static std::set<std::string, std::less<>> normalizedIDs(const std::vector<std::string>& ids);

    // The one-key object.
    std::string encode() const;

    friend bool operator==(const Blocklist&, const Blocklist&) = default;
};

}  // namespace tolvane
