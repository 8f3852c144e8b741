/*
 * Turns raw station fields into a normalized station and derives its search key and explicit flag,
 * both in the constructor. The URL methods and detailLine work from the stored fields on each
 * call. Equality and std::hash cover the derived values as well as the fields and must change
 * together, so that equal stations have equal hashes.
 */
#include "kit/station/Station.h"

#include <cmath>

#include "kit/base/Text.h"
#include "kit/station/ExplicitWords.h"

namespace tolvane {

// Goes through the main constructor, so that even an empty station gets a search key with its
// separators.
Station::Station() : Station(StationFields{}) {}

// Normalizes the fields before folding them, since the key must be built from the final texts. The
// key holds name, country, country code, tags and languages in that order, but only the name and
// the tags are tested for explicit content.
Station::Station(StationFields fields) : StationFields(std::move(fields)) {
    tags = Tags::normalize(tags);
    countryCode = text::upper(countryCode);
    codec = text::upper(codec);
    for (std::string& language : languages) language = text::lower(language);

    // Folding works part by part: the " | " separators never combine with their neighbours, so
    // folding each part equals folding the joined text, and the folded name and tags, read
    // straight from the key, serve the explicit-content test too.
    std::string& searchKey = searchKey_;
    searchKey.reserve(name.size() + country.size() + 16 + 12 * tags.size());
    text::appendFolded(searchKey, name);
    bool explicitContent = ExplicitWords::isExplicitFolded(searchKey);
    searchKey += " | ";
    text::appendFolded(searchKey, country);
    searchKey += " | ";
    text::appendFolded(searchKey, countryCode);
    for (const std::string& tag : tags) {
        searchKey += " | ";
        // Marks where this tag begins, so the test sees the tag without the key before it. The
        // view taken from here is used up before the next append, which may move the string's
        // buffer.
        const size_t start = searchKey.size();
        text::appendFolded(searchKey, tag);
        if (!explicitContent)
            explicitContent = ExplicitWords::isExplicitFolded(std::string_view(searchKey).substr(start));
    }
    for (const std::string& language : languages) {
        searchKey += " | ";
        text::appendFolded(searchKey, language);
    }
    isExplicit_ = explicitContent;
}

// isHTTPS makes the same choice between the two addresses, so both methods judge the same stream;
// keep them in step.
std::optional<Url> Station::streamURL() const {
    const std::string& address = urlResolved.empty() ? url : urlResolved;
    return Url::parse(text::trimWhitespace(address));
}

bool Station::isHTTPS() const {
    // A scheme is all that comes before the first ":", so only a text that starts "https:" can
    // name one; the rest are decided without parsing them.
    const std::string address = text::trimWhitespace(urlResolved.empty() ? url : urlResolved);
    constexpr std::string_view prefix = "https:";
    if (address.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = address[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
    }
    const std::optional<Url> parsed = Url::parse(address);
    return parsed && parsed->lowercaseScheme() == "https";
}

std::optional<Url> Station::homepageURL() const {
    std::optional<Url> address = Url::parse(text::trimWhitespace(homepage));
    if (address && (address->scheme == "http" || address->scheme == "https")) return address;
    return std::nullopt;
}

// Stricter than homepageURL: an icon address with the scheme http yields nothing.
std::optional<Url> Station::faviconURL() const {
    std::optional<Url> address = Url::parse(text::trimWhitespace(favicon));
    if (address && address->scheme == "https") return address;
    return std::nullopt;
}

// Codec "MP3", bitrate 128 and hls give "MP3 · 128 kbps · HLS". Parts that are not known are left
// out, and with none known the line is empty.
std::string Station::detailLine() const {
    std::string line;
    auto add = [&line](std::string_view part) {
        if (!line.empty()) line += " \u00B7 ";
        line += part;
    };
    if (!codec.empty() && codec != "UNKNOWN") add(codec);
    if (bitrate > 0) add(std::to_string(bitrate) + " kbps");
    if (hls) add("HLS");
    return line;
}

namespace {

bool sameTexts(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!text::canonicallyEqual(a[i], b[i])) return false;
    return true;
}

void combine(size_t& seed, size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

size_t hashNumber(double d) {
    // Numerically equal values hash alike: -0.0 equals 0.0.
    return std::hash<double>{}(d == 0.0 ? 0.0 : d);
}

}  // namespace

// Texts are compared canonically rather than byte for byte. A NaN latitude or longitude makes a
// station unequal even to itself.
bool operator==(const Station& a, const Station& b) {
    using text::canonicallyEqual;
    return canonicallyEqual(a.id, b.id) && canonicallyEqual(a.name, b.name) &&
           canonicallyEqual(a.url, b.url) && canonicallyEqual(a.urlResolved, b.urlResolved) &&
           canonicallyEqual(a.homepage, b.homepage) && canonicallyEqual(a.favicon, b.favicon) &&
           sameTexts(a.tags, b.tags) && canonicallyEqual(a.country, b.country) &&
           canonicallyEqual(a.countryCode, b.countryCode) && canonicallyEqual(a.state, b.state) &&
           sameTexts(a.languages, b.languages) && canonicallyEqual(a.codec, b.codec) &&
           a.bitrate == b.bitrate && a.hls == b.hls && a.lastCheckOK == b.lastCheckOK && a.votes == b.votes &&
           a.clickCount == b.clickCount && a.clickTrend == b.clickTrend && a.latitude == b.latitude &&
           a.longitude == b.longitude && a.lastChange == b.lastChange &&
           canonicallyEqual(a.searchKey_, b.searchKey_) && a.isExplicit_ == b.isExplicit_;
}

}  // namespace tolvane

size_t std::hash<tolvane::Station>::operator()(const tolvane::Station& s) const {
    using tolvane::combine;
    using tolvane::hashNumber;
    // Needed because operator== compares texts canonically: a plain byte hash could give equal
    // stations different hashes.
    const tolvane::text::CanonicalHash text;
    size_t seed = 0;
    combine(seed, text(s.id));
    combine(seed, text(s.name));
    combine(seed, text(s.url));
    combine(seed, text(s.urlResolved));
    combine(seed, text(s.homepage));
    combine(seed, text(s.favicon));
    // Mixed in ahead of the tags so that the list's length counts as well as its contents.
    combine(seed, s.tags.size());
    for (const std::string& tag : s.tags) combine(seed, text(tag));
    combine(seed, text(s.country));
    combine(seed, text(s.countryCode));
    combine(seed, text(s.state));
    combine(seed, s.languages.size());
    for (const std::string& language : s.languages) combine(seed, text(language));
    combine(seed, text(s.codec));
    combine(seed, std::hash<int64_t>{}(s.bitrate));
    combine(seed, s.hls);
    combine(seed, s.lastCheckOK);
    combine(seed, std::hash<int64_t>{}(s.votes));
    combine(seed, std::hash<int64_t>{}(s.clickCount));
    combine(seed, std::hash<int64_t>{}(s.clickTrend));
    // A missing value adds a constant, a different one for each field, rather than the hash of
    // 0.0, which is a real latitude.
    combine(seed, s.latitude ? hashNumber(*s.latitude) : 0x51u);
    combine(seed, s.longitude ? hashNumber(*s.longitude) : 0x52u);
    combine(seed, s.lastChange ? std::hash<int64_t>{}(s.lastChange->time_since_epoch().count()) : 0x53u);
    combine(seed, text(s.searchKey()));
    combine(seed, s.isExplicit());
    return seed;
}
