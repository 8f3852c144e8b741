/*
 * Writes JSON through nlohmann::json and reads it through simdjson's on-demand parser, turning
 * parser failures into DecodingError. A read starts with iterate, goes on while the caller walks
 * the document, and can be closed with requireEnd once the value is consumed. Dates pass through
 * ISODate both ways.
 */
#include "kit/base/KitJSON.h"

#include "kit/base/Files.h"
#include "kit/base/ISODate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tolvane::KitJSON {

nlohmann::json Encoder::date(Date date) const {
    return ISODate::format(date);
}

std::string Encoder::encode(const nlohmann::json& value) const {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

simdjson::ondemand::document Decoder::iterate(std::string_view bytes) {
    // The document reads from these bytes while its values are visited, so the copy is kept in the
    // member; a new call replaces it and ends the old document.
    bytes_ = simdjson::padded_string(bytes);
    return iterate(simdjson::padded_string_view(bytes_));
}

simdjson::ondemand::document Decoder::iterate(simdjson::padded_string_view bytes) {
    simdjson::ondemand::document document;
    if (const auto error = parser_->iterate(bytes).get(document)) throw errorFor(error, {});
    return document;
}

std::error_code readFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    int fd = -1;
    if (const auto ec = files::openRegularFile(path, fd)) return ec;
    struct stat info {};
    std::error_code error;
    if (::fstat(fd, &info) != 0) error = {errno, std::generic_category()};
    // One byte beyond the known size lets the last read return 0 without doubling the buffer.
    size_t capacity = static_cast<size_t>(std::max<off_t>(info.st_size, 0)) + 1;
    while (!error) {
        bytes.reserve(capacity + simdjson::SIMDJSON_PADDING);
        const size_t filled = bytes.size();
        bytes.resize(capacity);
        const ssize_t n = ::read(fd, bytes.data() + filled, capacity - filled);
        if (n < 0) {
            bytes.resize(filled);
            if (errno != EINTR) error = {errno, std::generic_category()};
            continue;
        }
        bytes.resize(filled + static_cast<size_t>(n));
        if (n == 0) break;
        // A file that grew since fstat is read on to its end.
        if (bytes.size() == capacity) capacity *= 2;
    }
    ::close(fd);
    if (error) bytes.clear();
    return error;
}

std::optional<Date> Decoder::date(std::string_view text) {
    return ISODate::parse(text);
}

Date Decoder::date(simdjson::ondemand::value value, std::string_view key) {
    std::string_view text;
    if (const auto error = value.get_string().get(text)) throw errorFor(error, std::string(key));
    if (const auto date = ISODate::parse(text)) return *date;
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(key),
                        "Expected date string to be ISO8601-formatted.");
}

// Call it after the value has been consumed: only then does the location lie past the end, which
// simdjson reports as OUT_OF_BOUNDS.
void requireEnd(simdjson::ondemand::document& document) {
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        throw DecodingError(DecodingError::Kind::invalidJSON, {}, "Unexpected text after the JSON value.");
}

Encoder makeEncoder() {
    return {};
}
Decoder makeDecoder() {
    // parser_ points into the object itself, so a Decoder must not be copied or moved; returning a
    // fresh one builds it directly in the caller's place.
    return Decoder();
}

DecodingError errorFor(simdjson::error_code error, std::string key) {
    using Kind = DecodingError::Kind;
    const Kind kind = error == simdjson::INCORRECT_TYPE ? Kind::typeMismatch : Kind::invalidJSON;
    return DecodingError(kind, std::move(key), simdjson::error_message(error));
}

}  // namespace tolvane::KitJSON
