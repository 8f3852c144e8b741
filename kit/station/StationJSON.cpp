#include "kit/station/StationJSON.h"

#include <locale.h>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "kit/base/ISODate.h"
#include "kit/base/Memory.h"
#include "kit/base/Text.h"

namespace tolvane {

namespace {

using KitJSON::DecodingError;
using simdjson::error_code;
using simdjson::ondemand::json_type;
using simdjson::ondemand::number_type;
using simdjson::ondemand::value;

// Marks a station object without identifier; simdjson itself never reports it here, as nothing
// looks keys up.
constexpr error_code noStationID = simdjson::NO_SUCH_FIELD;

// Failures that concern one value and leave the rest of the document readable. Any other failure
// means the bytes are not JSON.
bool isValueError(error_code error) {
    return error == simdjson::INCORRECT_TYPE || error == simdjson::NUMBER_ERROR ||
           error == simdjson::NUMBER_OUT_OF_RANGE || error == noStationID;
}

// The text between the quotes of a string token with no escape in it, else nothing. A token runs to
// the next structural character, so trailing whitespace follows its closing quote.
std::optional<std::string_view> unescapedText(std::string_view token) {
    if (token.size() < 2 || token.front() != '"') return std::nullopt;
    const size_t close = token.find_last_of('"');
    if (close == 0) return std::nullopt;
    const std::string_view text = token.substr(1, close - 1);
    if (text.find('\\') != std::string_view::npos) return std::nullopt;
    return text;
}

// A text value; another type reads as empty text. Text with nothing to unescape is copied straight
// from the document: unescaping it first would write every text of the catalog into the parser's
// buffer, whose pages cost more to fault in than the copy.
error_code readText(value v, std::string& out) {
    if (const std::optional<std::string_view> plain = unescapedText(v.raw_json_token())) {
        simdjson::ondemand::raw_json_string raw;
        if (const error_code error = v.get_raw_json_string().get(raw)) return error;
        out.assign(*plain);
        return simdjson::SUCCESS;
    }
    std::string_view text;
    const error_code error = v.get_string().get(text);
    if (error == simdjson::SUCCESS) {
        out.assign(text);
        return error;
    }
    out.clear();
    return error == simdjson::INCORRECT_TYPE ? simdjson::SUCCESS : error;
}

// Text made of an optional sign and decimal digits only, within 64 bits.
std::optional<int64_t> integerText(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    const size_t firstDigit = !plus && !text.empty() && text.front() == '-' ? 1 : 0;
    if (text.size() == firstDigit) return std::nullopt;
    for (size_t i = firstDigit; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    int64_t result = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return result;
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// A JSON number that simdjson does not convert (1e400, 1e-400, thirty digits), read as the C
// library reads it: overflow gives an infinity, underflow zero.
double rawNumber(value v) {
    std::string_view token = v.raw_json_token();
    while (!token.empty() &&
           (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    const std::string terminated(token);
    return strtod_l(terminated.c_str(), nullptr, cLocale());
}

// The integer part of a number, or 0 outside the 64-bit range (2^63 is exact as a double; NaN and
// the infinities fail both tests).
int64_t truncated(double number) {
    const double whole = std::trunc(number);
    if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0) return static_cast<int64_t>(whole);
    return 0;
}

// Integers come as numbers, as decimal text or as booleans; anything else reads as 0.
error_code readLenientInteger(value v, int64_t& out) {
    out = 0;
    json_type type;
    if (const error_code error = v.type().get(type)) return error;
    switch (type) {
        case json_type::number: {
            simdjson::ondemand::number number;
            if (v.get_number().get(number) == simdjson::SUCCESS) {
                switch (number.get_number_type()) {
                    case number_type::signed_integer:
                        out = number.get_int64();
                        return simdjson::SUCCESS;
                    case number_type::unsigned_integer:
                        return simdjson::SUCCESS;  // above the signed range
                    case number_type::floating_point_number:
                        out = truncated(number.get_double());
                        return simdjson::SUCCESS;
                }
            }
            out = truncated(rawNumber(v));
            return simdjson::SUCCESS;
        }
        case json_type::string: {
            std::string_view text;
            if (const error_code error = v.get_string().get(text)) return error;
            out = integerText(text).value_or(0);
            return simdjson::SUCCESS;
        }
        case json_type::boolean: {
            bool flag = false;
            if (v.get_bool().get(flag) == simdjson::SUCCESS) out = flag ? 1 : 0;
            return simdjson::SUCCESS;
        }
        default:
            return simdjson::SUCCESS;
    }
}

// Text read as the C library reads a floating-point number in the C locale, but only when it
// starts with no white space and is read to its end.
std::optional<double> numberText(std::string_view text) {
    // The white space strtod would skip in the C locale.
    if (text.empty() || std::string_view(" \t\n\v\f\r").find(text.front()) != std::string_view::npos)
        return std::nullopt;
    const std::string terminated(text);
    char* end = nullptr;
    const double result = strtod_l(terminated.c_str(), &end, cLocale());
    if (end != terminated.c_str() + terminated.size()) return std::nullopt;
    return result;
}

// Numbers come as numbers or as text; anything else is no number.
error_code readLenientNumber(value v, std::optional<double>& out) {
    out.reset();
    json_type type;
    if (const error_code error = v.type().get(type)) return error;
    if (type == json_type::number) {
        double number = 0;
        out = v.get_double().get(number) == simdjson::SUCCESS ? number : rawNumber(v);
    } else if (type == json_type::string) {
        std::string_view text;
        if (const error_code error = v.get_string().get(text)) return error;
        out = numberText(text);
    }
    return simdjson::SUCCESS;
}

// The non-empty pieces between commas.
std::vector<std::string> commaList(std::string_view text) {
    std::vector<std::string> pieces;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        if (!piece.empty()) pieces.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return pieces;
}

std::vector<std::string> languageList(std::string_view text) {
    std::vector<std::string> languages;
    for (const std::string& piece : commaList(text)) {
        std::string trimmed = text::trimWhitespace(piece);
        if (!trimmed.empty()) languages.push_back(std::move(trimmed));
    }
    return languages;
}

bool isCoordinate(const std::optional<double>& latitude, const std::optional<double>& longitude) {
    return latitude && longitude && std::fabs(*latitude) <= 90 && std::fabs(*longitude) <= 180 &&
           !(*latitude == 0 && *longitude == 0);
}

// The values of one station object as read, before the record's own rules complete them.
struct Fields {
    std::string id, name, url, urlResolved, homepage, favicon, tags, country, countryCode, state, language,
        codec;
    std::string lastChange;
    int64_t bitrate = 0, hls = 0, lastCheckOK = 0, votes = 0, clickCount = 0, clickTrend = 0;
    std::optional<double> latitude, longitude;
};

// A key's text as written when it holds no escape, else a null view. The document has passed the
// parser's first stage, so the key's closing quote is there to be found.
std::string_view plainKey(simdjson::ondemand::raw_json_string key) {
    const char* const begin = key.raw();
    const char* end = begin;
    while (*end != '"' && *end != '\\') ++end;
    if (*end == '\\') return {};
    return {begin, static_cast<size_t>(end - begin)};
}

// Reads one station object into `out`. Fails with INCORRECT_TYPE for a value that is not an object,
// with noStationID, or with the error that shows the bytes are not JSON.
error_code readFields(value v, Fields& out) {
    simdjson::ondemand::object object;
    if (const error_code error = v.get_object().get(object)) return error;

    for (auto result : object) {
        simdjson::ondemand::field field;
        if (const error_code error = std::move(result).get(field)) return error;
        // Keys are compared as written unless they hold an escape; only those are unescaped.
        std::string_view key = plainKey(field.key());
        if (key.data() == nullptr)
            if (const error_code error = field.unescaped_key().get(key)) return error;
        const value fieldValue = field.value();
        error_code error = simdjson::SUCCESS;
        switch (key.size()) {
            case 3:
                if (key == "url")
                    error = readText(fieldValue, out.url);
                else if (key == "hls")
                    error = readLenientInteger(fieldValue, out.hls);
                break;
            case 4:
                if (key == "name")
                    error = readText(fieldValue, out.name);
                else if (key == "tags")
                    error = readText(fieldValue, out.tags);
                break;
            case 5:
                if (key == "state")
                    error = readText(fieldValue, out.state);
                else if (key == "codec")
                    error = readText(fieldValue, out.codec);
                else if (key == "votes")
                    error = readLenientInteger(fieldValue, out.votes);
                break;
            case 7:
                if (key == "country")
                    error = readText(fieldValue, out.country);
                else if (key == "favicon")
                    error = readText(fieldValue, out.favicon);
                else if (key == "bitrate")
                    error = readLenientInteger(fieldValue, out.bitrate);
                else if (key == "geo_lat")
                    error = readLenientNumber(fieldValue, out.latitude);
                break;
            case 8:
                if (key == "homepage")
                    error = readText(fieldValue, out.homepage);
                else if (key == "language")
                    error = readText(fieldValue, out.language);
                else if (key == "geo_long")
                    error = readLenientNumber(fieldValue, out.longitude);
                break;
            case 10:
                if (key == "clickcount")
                    error = readLenientInteger(fieldValue, out.clickCount);
                else if (key == "clicktrend")
                    error = readLenientInteger(fieldValue, out.clickTrend);
                break;
            case 11:
                if (key == "stationuuid")
                    error = readText(fieldValue, out.id);
                else if (key == "countrycode")
                    error = readText(fieldValue, out.countryCode);
                else if (key == "lastcheckok")
                    error = readLenientInteger(fieldValue, out.lastCheckOK);
                break;
            case 12:
                if (key == "url_resolved") error = readText(fieldValue, out.urlResolved);
                break;
            case 22:
                if (key == "lastchangetime_iso8601") error = readText(fieldValue, out.lastChange);
                break;
            default:
                break;
        }
        if (error) return error;
    }
    return out.id.empty() ? noStationID : simdjson::SUCCESS;
}

// Applies the rules of the keys and completes the record as its initialiser does.
Station build(Fields&& f) {
    if (!isCoordinate(f.latitude, f.longitude)) {
        f.latitude.reset();
        f.longitude.reset();
    }
    return Station({.id = std::move(f.id),
                    .name = text::trimWhitespaceAndLineBreaks(f.name),
                    .url = std::move(f.url),
                    .urlResolved = std::move(f.urlResolved),
                    .homepage = std::move(f.homepage),
                    .favicon = std::move(f.favicon),
                    .tags = commaList(f.tags),
                    .country = std::move(f.country),
                    .countryCode = std::move(f.countryCode),
                    .state = std::move(f.state),
                    .languages = languageList(f.language),
                    .codec = std::move(f.codec),
                    .bitrate = f.bitrate < 1 ? 0 : f.bitrate,
                    .hls = f.hls != 0,
                    .lastCheckOK = f.lastCheckOK != 0,
                    .votes = f.votes,
                    .clickCount = f.clickCount,
                    .clickTrend = f.clickTrend,
                    .latitude = f.latitude,
                    .longitude = f.longitude,
                    .lastChange = f.lastChange.empty() ? std::nullopt : ISODate::parse(f.lastChange)});
}

// How a list treats an element it cannot read: a lenient list leaves out an element whose values
// have the wrong type or that has no identifier; a strict one fails on any.
enum class Elements { lenient, strict };

DecodingError stationError(error_code error) {
    if (error == noStationID)
        return DecodingError(DecodingError::Kind::dataCorrupted, "stationuuid", "no stationuuid");
    return KitJSON::errorFor(error, {});
}

// The failure of an element that `elements` does not leave out, else nothing.
std::exception_ptr elementFailure(error_code error, Elements elements) {
    if (elements == Elements::lenient) {
        if (isValueError(error)) return nullptr;
        return std::make_exception_ptr(KitJSON::errorFor(error, {}));
    }
    return std::make_exception_ptr(stationError(error));
}

// Where an element's text lies in the document, or why the walk over the list could not take it.
struct ElementText {
    std::string_view text;
    error_code error = simdjson::SUCCESS;
};

// Reads one element's text as a document of its own into `out`. The text lies inside the document
// the list came from, which is readable for the parser's padding past its own end, so the element
// needs no copy.
error_code readElement(simdjson::ondemand::parser& parser, const ElementText& element, Fields& out) {
    if (element.error) return element.error;
    simdjson::ondemand::document document;
    if (const error_code error = parser
                                     .iterate(element.text.data(), element.text.size(),
                                              element.text.size() + simdjson::SIMDJSON_PADDING)
                                     .get(document))
        return error;
    value v;
    if (const error_code error = document.get_value().get(v)) return error;
    return readFields(v, out);
}

// Reads the elements of `array`, station objects, and builds their stations in order, then calls
// `finish`. This thread only walks the list, noting where each element's text lies, which costs
// little; meanwhile up to three other threads, and this one once the walk has ended, read and build
// the elements already noted, each parsing an element's text on its own: reading a record and
// completing it (folding, the explicit test) cost far more than finding it, and elements are
// independent of each other. A failure throws as reading the list in order would have: the first
// element that fails, else the failure of the list itself.
std::vector<Station> readAndBuild(simdjson::ondemand::array array, size_t maxElements, Elements elements,
                                  const std::function<void()>& finish) {
    // Counting skips over the elements without reading them, so a list too long to keep costs no
    // more than its bytes already did.
    size_t capacity = 0;
    if (const error_code error = array.count_elements().get(capacity)) {
        if (maxElements != StationJSON::unbounded) throw KitJSON::errorFor(error, {});
        capacity = 0;
    }
    if (capacity > maxElements)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            "more than " + std::to_string(maxElements) + " elements");

    // Reserving both up front keeps every element and station where the threads look for them.
    std::vector<ElementText> texts;
    texts.reserve(capacity);
    std::vector<Station> stations;
    stations.reserve(capacity);
    memory::prefault(stations.data(), capacity * sizeof(Station));
    stations.resize(capacity);
    std::vector<char> kept(capacity);

    // Threads take blocks of elements in order and wait until the walk has noted them: `ready` holds
    // the number noted, with `done` set once the walk has ended.
    constexpr size_t block = 256;
    const size_t workers =
        capacity < 8 * block ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    constexpr uint64_t done = uint64_t{1} << 63;
    std::atomic<uint64_t> ready{0};
    std::atomic<size_t> nextBlock{0};
    // Each thread's first failing element, in the list's order.
    struct Failure {
        size_t at = std::numeric_limits<size_t>::max();
        std::exception_ptr error;
    };
    std::vector<Failure> failures(workers);
    const auto work = [&](size_t worker) {
        simdjson::ondemand::parser parser;
        Failure& failure = failures[worker];
        for (;;) {
            const size_t from = nextBlock.fetch_add(1, std::memory_order_relaxed) * block;
            uint64_t state = ready.load(std::memory_order_acquire);
            while (!(state & done) && state < from + block) {
                ready.wait(state, std::memory_order_acquire);
                state = ready.load(std::memory_order_acquire);
            }
            const size_t to = std::min<size_t>(from + block, state & ~done);
            for (size_t i = from; i < to && i < failure.at; ++i) {
                try {
                    Fields fields;
                    if (const error_code error = readElement(parser, texts[i], fields)) {
                        if (std::exception_ptr failed = elementFailure(error, elements))
                            failure = {i, failed};
                        continue;
                    }
                    stations[i] = build(std::move(fields));
                    kept[i] = 1;
                } catch (...) {
                    failure = {i, std::current_exception()};
                }
            }
            if (to < from + block) return;  // the list has ended
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (size_t w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(work, w);
        } catch (const std::system_error&) {
            break;  // no thread to spare: fewer workers
        }
    }

    std::exception_ptr walkFailure;
    try {
        bool walked = true;
        for (auto element : array) {
            // Other threads read the elements noted so far, which must stay where they are.
            if (workers > 1 && texts.size() == capacity)
                throw std::logic_error("the array grew while it was read");
            value v;
            if (const error_code error = std::move(element).get(v)) throw KitJSON::errorFor(error, {});
            ElementText& text = texts.emplace_back();
            simdjson::ondemand::object object;
            if (const error_code error = v.get_object().get(object))
                text.error = error;
            else if (const error_code error = object.raw_json().get(text.text))
                text.error = error;
            // A failure that leaves the list unreadable ends the walk; the elements before it are
            // still read, and one of them may fail first.
            if (text.error && !isValueError(text.error)) {
                walked = false;
                break;
            }
            if (texts.size() % block == 0) {
                ready.store(texts.size(), std::memory_order_release);
                ready.notify_all();
            }
        }
        if (walked) finish();
    } catch (...) {
        walkFailure = std::current_exception();
    }
    // A list that could not be counted grows as it is walked, by this thread alone.
    if (texts.size() > stations.size()) {
        stations.resize(texts.size());
        kept.resize(texts.size());
    }
    // Every waiting thread wakes and reads what was noted.
    ready.store(texts.size() | done, std::memory_order_release);
    ready.notify_all();
    work(0);
    for (std::thread& thread : threads) thread.join();

    const auto first = std::min_element(failures.begin(), failures.end(),
                                        [](const Failure& a, const Failure& b) { return a.at < b.at; });
    if (first->error) std::rethrow_exception(first->error);
    if (walkFailure) std::rethrow_exception(walkFailure);
    // Elements left out leave gaps, closed here in order.
    size_t count = 0;
    for (size_t i = 0; i < texts.size(); ++i)
        if (kept[i]) {
            if (count != i) stations[count] = std::move(stations[i]);
            ++count;
        }
    stations.resize(count);
    return stations;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += ',';
        out += pieces[i];
    }
    return out;
}

}  // namespace

Station::Lenient Station::Lenient::decode(simdjson::ondemand::value value) {
    Fields fields;
    if (readFields(value, fields) != simdjson::SUCCESS) return {};
    return {build(std::move(fields))};
}

namespace StationJSON {

std::string_view keyText(Station::Keys key) {
    static constexpr std::array<std::string_view, 21> texts = {
        "stationuuid",  "name",       "url",
        "url_resolved", "homepage",   "favicon",
        "tags",         "country",    "countrycode",
        "state",        "language",   "codec",
        "bitrate",      "hls",        "lastcheckok",
        "votes",        "clickcount", "clicktrend",
        "geo_lat",      "geo_long",   "lastchangetime_iso8601",
    };
    return texts[static_cast<size_t>(key)];
}

Station decode(simdjson::ondemand::value value) {
    Fields fields;
    if (const error_code error = readFields(value, fields)) throw stationError(error);
    return build(std::move(fields));
}

std::vector<Station> decodeAll(simdjson::ondemand::array array, size_t maxElements) {
    return readAndBuild(array, maxElements, Elements::strict, [] {});
}

nlohmann::json encode(const Station& s, const KitJSON::Encoder& encoder) {
    // JSON has no NaN or infinity, and a station can only carry one when built in code. Leaving
    // the pair out writes what reading it back would give (no coordinate), instead of failing the
    // whole save of a catalog or library over one station.
    const bool finiteCoordinate =
        (!s.latitude || std::isfinite(*s.latitude)) && (!s.longitude || std::isfinite(*s.longitude));

    nlohmann::json json = nlohmann::json::object();
    auto& object = json.get_ref<nlohmann::json::object_t&>();
    // Members are added in key order, each at the end of the map: no search, no rebalancing walk.
    const auto add = [&object](const char* key, nlohmann::json value) {
        object.emplace_hint(object.end(), key, std::move(value));
    };
    add("bitrate", s.bitrate);
    add("clickcount", s.clickCount);
    add("clicktrend", s.clickTrend);
    add("codec", s.codec);
    add("country", s.country);
    add("countrycode", s.countryCode);
    add("favicon", s.favicon);
    if (s.latitude && finiteCoordinate) add("geo_lat", *s.latitude);
    if (s.longitude && finiteCoordinate) add("geo_long", *s.longitude);
    add("hls", s.hls ? 1 : 0);
    add("homepage", s.homepage);
    add("language", joined(s.languages));
    if (s.lastChange) add("lastchangetime_iso8601", encoder.date(*s.lastChange));
    add("lastcheckok", s.lastCheckOK ? 1 : 0);
    add("name", s.name);
    add("state", s.state);
    add("stationuuid", s.id);
    add("tags", joined(s.tags));
    add("url", s.url);
    add("url_resolved", s.urlResolved);
    add("votes", s.votes);
    return json;
}

}  // namespace StationJSON

std::vector<Station> decodeStations(std::string_view bytes, size_t maxElements) {
    const simdjson::padded_string padded(bytes);
    return decodeStations(simdjson::padded_string_view(padded), maxElements);
}

std::vector<Station> decodeStations(simdjson::padded_string_view bytes, size_t maxElements) {
    // The parser and the read values are freed when the list is built: kept for the next read,
    // their buffers (several times the document) would stay resident for the life of the process.
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    if (const error_code error = parser.iterate(bytes).get(document)) throw KitJSON::errorFor(error, {});
    simdjson::ondemand::array array;
    if (const error_code error = document.get_array().get(array)) throw KitJSON::errorFor(error, {});

    return readAndBuild(array, maxElements, Elements::lenient,
                        [&document] { KitJSON::requireEnd(document); });
}

}  // namespace tolvane
