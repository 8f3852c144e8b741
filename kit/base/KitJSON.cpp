#include "kit/base/KitJSON.h"

#include "kit/base/Files.h"
#include "kit/base/ISODate.h"
#include "kit/base/Text.h"

namespace tolvane::KitJSON {

nlohmann::json Encoder::date(Date date) const {
    return ISODate::format(date);
}

std::string Encoder::encode(const nlohmann::json& value) const {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

simdjson::ondemand::document Decoder::iterate(std::string_view bytes) {
    bytes_ = simdjson::padded_string(bytes);
    return iterate(simdjson::padded_string_view(bytes_));
}

simdjson::ondemand::document Decoder::iterate(simdjson::padded_string_view bytes) {
    simdjson::ondemand::document document;
    if (const auto error = parser_->iterate(bytes).get(document)) throw errorFor(error, {});
    return document;
}

void requireObject(const nlohmann::json& value, std::string_view what) {
    if (!value.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, std::string(what) + " must be an object");
}

const nlohmann::json& member(const nlohmann::json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end())
        throw DecodingError(DecodingError::Kind::keyNotFound, std::string(key),
                            "the key \"" + std::string(key) + "\" is missing");
    return *it;
}

void mistyped(std::string_view key, std::string_view type) {
    throw DecodingError(DecodingError::Kind::typeMismatch, std::string(key),
                        "\"" + std::string(key) + "\" must be " + std::string(type));
}

static_assert(files::readPadding >= simdjson::SIMDJSON_PADDING);

std::optional<Date> Decoder::date(std::string_view text) {
    return ISODate::parse(text);
}

Date Decoder::date(simdjson::ondemand::value value, std::string_view key) {
    std::string_view text;
    if (const auto error = value.get_string().get(text)) throw errorFor(error, std::string(key));
    if (const auto date = ISODate::parse(text)) return *date;
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(key),
                        "\"" + std::string(key) + "\" is not a date of the form 2026-03-01T09:30:00Z");
}

void requireEnd(simdjson::ondemand::document& document) {
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        throw DecodingError(DecodingError::Kind::invalidJSON, {}, "there is text after the JSON value");
}

Encoder makeEncoder() {
    return {};
}
Decoder makeDecoder() {
    return Decoder();
}

DecodingError errorFor(simdjson::error_code error, std::string key) {
    using Kind = DecodingError::Kind;
    const Kind kind = error == simdjson::INCORRECT_TYPE ? Kind::typeMismatch : Kind::invalidJSON;
    std::string description = kind == Kind::invalidJSON ? "the text is not JSON"
                              : key.empty()             ? "the value has another type than expected"
                                                        : "\"" + key + "\" has another type than expected";
    return DecodingError(kind, std::move(key), description);
}

namespace {

void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    size_t plainFrom = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
    }
    out.append(text, plainFrom, text.size() - plainFrom);
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

void appendString(std::string& out, std::string_view text) {
    out += '"';
    if (isAscii(text) || text::isValidUTF8(text))
        appendEscaped(out, text);
    else
        appendEscaped(out, text::toValidUTF8(text));
    out += '"';
}

}  // namespace tolvane::KitJSON
