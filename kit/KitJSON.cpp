/*
 * Connects the JSON libraries to the kit's dates and errors: nlohmann::json writes, simdjson
 * reads, and simdjson's error codes become DecodingError. A document from iterate depends on the
 * decoder's own buffer and parser, so it is usable until the next iterate call or the decoder's
 * end.
 */
#include "KitJSON.h"

#include "ISODate.h"

namespace tolvane::KitJSON {

nlohmann::json Encoder::date(Date date) const { return ISODate::format(date); }

std::string Encoder::encode(const nlohmann::json& value) const {
    // Invalid UTF-8 is written as the replacement character; the library's default would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

simdjson::ondemand::document Decoder::iterate(std::string_view bytes) {
    // simdjson may read beyond the last byte, hence the padded copy.
    bytes_ = simdjson::padded_string(bytes);
    simdjson::ondemand::document document;
    if (const auto error = parser_.iterate(bytes_).get(document)) throw errorFor(error, {});
    return document;
}

std::optional<Date> Decoder::date(std::string_view text) { return ISODate::parse(text); }

Date Decoder::date(simdjson::ondemand::value value, std::string_view key) {
    std::string_view text;
    if (const auto error = value.get_string().get(text)) throw errorFor(error, std::string(key));
    if (const auto date = ISODate::parse(text)) return *date;
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(key),
                        "Expected date string to be ISO8601-formatted.");
}

void requireEnd(simdjson::ondemand::document& document) {
    // Call this after the value has been consumed; OUT_OF_BOUNDS then means that nothing follows
    // it.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        throw DecodingError(DecodingError::Kind::invalidJSON, {}, "Unexpected text after the JSON value.");
}

Encoder makeEncoder() { return {}; }
Decoder makeDecoder() { return {}; }

DecodingError errorFor(simdjson::error_code error, std::string key) {
    using Kind = DecodingError::Kind;
    const Kind kind = error == simdjson::INCORRECT_TYPE ? Kind::typeMismatch : Kind::invalidJSON;
    return DecodingError(kind, std::move(key), simdjson::error_message(error));
}

}  // namespace tolvane::KitJSON
