/*
 * Gives a station filter its equality, hash, badge count and strict JSON form, and leaves the
 * matching to StationPredicate. Texts are compared and hashed by canonical equivalence, so two
 * spellings of an accented word make equal filters. Equality, hash, writing and reading each go
 * through the fields by hand, so a new field has to be added to all of them.
 */
#include "kit/query/StationFilter.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/base/KitJSON.h"

#include "kit/query/StationPredicate.h"

namespace tolvane {

// Equal sizes plus every text of `a` found in `b` is enough, since neither set holds a text twice.
// The set's own == would compare the members byte by byte and tell equivalent spellings apart.
bool sameTexts(const TextSet& a, const TextSet& b) {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&b](const std::string& t) { return b.contains(t); });
}

// Two tags, six anyTags and a minimum bitrate give 2 + 1 + 1 = 4; switching workingOnly off makes
// it 5.
int64_t StationFilter::activeCount() const {
    int64_t n = static_cast<int64_t>(tags.size() + countries.size() + languages.size() + codecs.size());
    if (!anyTags.empty()) ++n;
    if (minBitrate || maxBitrate) ++n;
    n += httpsOnly + hlsOnly + popularNow;
    if (!workingOnly) ++n;
    return n;
}

bool StationFilter::matches(const Station& station) const {
    return StationPredicate(*this).matches(station);
}

bool operator==(const StationFilter& a, const StationFilter& b) {
    return text::canonicallyEqual(a.text, b.text) && sameTexts(a.tags, b.tags) &&
           sameTexts(a.anyTags, b.anyTags) && sameTexts(a.countries, b.countries) &&
           sameTexts(a.languages, b.languages) && a.minBitrate == b.minBitrate &&
           a.maxBitrate == b.maxBitrate && sameTexts(a.codecs, b.codecs) && a.httpsOnly == b.httpsOnly &&
           a.hlsOnly == b.hlsOnly && a.workingOnly == b.workingOnly && a.popularNow == b.popularNow;
}

namespace {

// Iteration order of the set is arbitrary; sorting by bytes makes the same texts write the same
// array.
nlohmann::json sortedArray(const TextSet& set) {
    std::vector<std::string> texts(set.begin(), set.end());
    std::sort(texts.begin(), texts.end());
    return texts;
}

using KitJSON::member;
using KitJSON::mistyped;

std::string readText(const nlohmann::json& j, const char* key) {
    const auto& v = member(j, key);
    if (!v.is_string()) mistyped(key, "a string");
    return v.get<std::string>();
}

TextSet readSet(const nlohmann::json& j, const char* key) {
    const auto& v = member(j, key);
    if (!v.is_array()) mistyped(key, "an array of strings");
    TextSet set;
    for (const auto& element : v) {
        if (!element.is_string()) mistyped(key, "an array of strings");
        // Texts that repeat or are canonically equivalent collapse into the first one read.
        set.insert(element.get<std::string>());
    }
    return set;
}

bool readBool(const nlohmann::json& j, const char* key) {
    const auto& v = member(j, key);
    if (!v.is_boolean()) mistyped(key, "a boolean");
    return v.get<bool>();
}

std::optional<int64_t> readBound(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    // Only whole numbers that fit: a fraction or an unsigned value beyond 2^63 - 1 is mistyped,
    // never rounded or wrapped.
    if (it->is_number_integer() && !(it->is_number_unsigned() && it->get<uint64_t>() > INT64_MAX)) {
        // Exact at this point: negative numbers are stored signed, and unsigned ones have passed
        // the upper test. 128 is taken, while 128.0 and 9223372036854775808 are refused.
        return it->get<int64_t>();
    }
    mistyped(key, "a 64-bit integer or null");
}

}  // namespace

void to_json(nlohmann::json& j, const StationFilter& f) {
    j = nlohmann::json::object();
    j["text"] = f.text;
    j["tags"] = sortedArray(f.tags);
    j["anyTags"] = sortedArray(f.anyTags);
    j["countries"] = sortedArray(f.countries);
    j["languages"] = sortedArray(f.languages);
    if (f.minBitrate) j["minBitrate"] = *f.minBitrate;
    if (f.maxBitrate) j["maxBitrate"] = *f.maxBitrate;
    j["codecs"] = sortedArray(f.codecs);
    j["httpsOnly"] = f.httpsOnly;
    j["hlsOnly"] = f.hlsOnly;
    j["workingOnly"] = f.workingOnly;
    j["popularNow"] = f.popularNow;
}

void from_json(const nlohmann::json& j, StationFilter& f) {
    KitJSON::requireObject(j, "a station filter");
    // Reads into a local filter, so `f` keeps its old value when a key throws halfway.
    StationFilter out;
    out.text = readText(j, "text");
    out.tags = readSet(j, "tags");
    out.anyTags = readSet(j, "anyTags");
    out.countries = readSet(j, "countries");
    out.languages = readSet(j, "languages");
    out.minBitrate = readBound(j, "minBitrate");
    out.maxBitrate = readBound(j, "maxBitrate");
    out.codecs = readSet(j, "codecs");
    out.httpsOnly = readBool(j, "httpsOnly");
    out.hlsOnly = readBool(j, "hlsOnly");
    out.workingOnly = readBool(j, "workingOnly");
    out.popularNow = readBool(j, "popularNow");
    f = std::move(out);
}

}  // namespace tolvane

size_t std::hash<tolvane::StationFilter>::operator()(const tolvane::StationFilter& f) const {
    const tolvane::text::CanonicalHash text;
    size_t h = text(f.text);
    const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    // Sets hash independently of their iteration order.
    const auto setHash = [&text](const tolvane::TextSet& set) {
        // The sum wraps around, which unsigned arithmetic allows. Members go in by their canonical
        // hash, so sets that sameTexts calls equal reach the same sum.
        size_t sum = set.size();
        for (const std::string& t : set) sum += text(t) * 0x100000001b3ULL;
        return sum;
    };
    mix(setHash(f.tags));
    mix(setHash(f.anyTags));
    mix(setHash(f.countries));
    mix(setHash(f.languages));
    // An absent bound feeds in a fixed number. A present bound may happen to hash to the same one;
    // that is only a collision, which == resolves.
    mix(f.minBitrate ? std::hash<int64_t>{}(*f.minBitrate) : 0x51ed27);
    mix(f.maxBitrate ? std::hash<int64_t>{}(*f.maxBitrate) : 0x51ed27);
    mix(setHash(f.codecs));
    // One bit per flag, so each combination gives its own number: httpsOnly with workingOnly is 1
    // | 4 = 5.
    mix(static_cast<size_t>(f.httpsOnly) | static_cast<size_t>(f.hlsOnly) << 1 |
        static_cast<size_t>(f.workingOnly) << 2 | static_cast<size_t>(f.popularNow) << 3);
    return h;
}
