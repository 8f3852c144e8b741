#pragma once

// The kit's JSON coders for its own files (the catalog cache, the library). This header brings in
// nlohmann::json and simdjson: include it only where JSON is read or written.

#include <simdjson.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "kit/base/Date.h"
#include "kit/base/Files.h"

namespace tolvane::KitJSON {

// Why reading a JSON value into a record failed.
struct DecodingError : std::runtime_error {
    enum class Kind {
        invalidJSON,    // the bytes are not JSON
        typeMismatch,   // a value has another JSON type than the record needs
        keyNotFound,    // a required key is missing
        dataCorrupted,  // a value has the right type but cannot be used
    };
    DecodingError(Kind kind, std::string key, const std::string& description)
        : std::runtime_error(description), kind(kind), key(std::move(key)) {}
    Kind kind;
    std::string key;  // the key the failure concerns; empty for the value itself
};

// Writes dates as "2026-03-01T09:30:00Z" (UTC, whole seconds) and the text compactly: no
// indentation, no line breaks. nlohmann::json keeps object members in a std::map, so the keys of
// every object come out sorted.
class Encoder {
public:
    nlohmann::json date(Date date) const;
    // Bytes that are not UTF-8 are written as U+FFFD rather than failing the whole file.
    std::string encode(const nlohmann::json& value) const;
};

// Reads what an Encoder wrote. One decoder reads one document at a time: the values of a document
// stay valid until the next call of iterate.
class Decoder {
public:
    Decoder() : parser_(&ownParser_) {}
    // Reads with `parser`, whose buffers outlive the decoder for the next document.
    explicit Decoder(simdjson::ondemand::parser& parser) : parser_(&parser) {}
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Starts reading `bytes`; throws DecodingError (invalidJSON) when they cannot be JSON. The
    // decoder reads a copy of them.
    simdjson::ondemand::document iterate(std::string_view bytes);
    // The same without a copy: `bytes` must outlive the reading of the document.
    simdjson::ondemand::document iterate(simdjson::padded_string_view bytes);
    // A date written by the Encoder; nothing for any other text.
    static std::optional<Date> date(std::string_view text);
    // The date held by `value` under `key`: throws DecodingError when it is not such a text.
    static Date date(simdjson::ondemand::value value, std::string_view key);

private:
    simdjson::padded_string bytes_;
    simdjson::ondemand::parser ownParser_;
    simdjson::ondemand::parser* parser_;
};

// Views bytes that files::readFile read, with the padding it leaves behind them.
inline simdjson::padded_string_view padded(const std::string& bytes) {
    return simdjson::padded_string_view(bytes.data(), bytes.size(), bytes.capacity());
}

// Appends `text` as a JSON string literal, for writers that build the text themselves. Ill-formed
// UTF-8 is written as U+FFFD so that the output always reads back.
void appendString(std::string& out, std::string_view text);

Encoder makeEncoder();
// A decoder with a parser of its own.
Decoder makeDecoder();

// Throws DecodingError (invalidJSON) unless the whole document has been read: a second value after
// the first makes the bytes no JSON.
void requireEnd(simdjson::ondemand::document& document);

// The DecodingError for a simdjson failure at `key`: a type error, or bytes that are not JSON.
DecodingError errorFor(simdjson::error_code error, std::string key);

// Strict reading of nlohmann values for the kit's own from_json functions, which fail with
// DecodingError only. `what` names the value ("a station filter"), `type` what it must be
// ("a string").
void requireObject(const nlohmann::json& value, std::string_view what);
// The member under `key` of an object; keyNotFound when there is none.
const nlohmann::json& member(const nlohmann::json& object, std::string_view key);
[[noreturn]] void mistyped(std::string_view key, std::string_view type);

}  // namespace tolvane::KitJSON
