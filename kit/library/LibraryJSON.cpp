// The library file's JSON form. Written by hand (keys in sorted order, compact) and read with
// simdjson On-Demand under strict rules: one unusable element makes the whole file unusable.
// Both are far faster than a DOM for a history of thousands of songs.
#include "kit/library/LibraryJSON.h"

#include "kit/base/ISODate.h"
#include "kit/base/KitJSON.h"
#include "kit/station/StationJSON.h"

namespace tolvane {

namespace {

using Kind = KitJSON::DecodingError::Kind;
using simdjson::ondemand::array;
using simdjson::ondemand::object;
using simdjson::ondemand::value;

// Being noreturn, it lets callers such as readUuid use a value right after the check that would
// have failed.
[[noreturn]] void fail(Kind kind, std::string_view key, const std::string& description) {
    throw KitJSON::DecodingError(kind, std::string(key), description);
}

void writeDate(std::string& out, Date date) {
    KitJSON::appendString(out, ISODate::format(date));
}

// The song object in its own JSON form: "artist" only when present.
void writeSong(std::string& out, const Song& song) {
    out += '{';
    // No key is written for an absent artist; readSong takes both a missing key and null as no
    // artist.
    if (song.artist) {
        out += "\"artist\":";
        KitJSON::appendString(out, *song.artist);
        out += ',';
    }
    out += "\"title\":";
    KitJSON::appendString(out, song.title);
    out += '}';
}

// Elements are written in the container's own order. For the two ordered sets passed in, this
// means that equal sets give equal text.
template <class Texts>
void writeTextArray(std::string& out, const Texts& texts) {
    out += '[';
    bool first = true;
    for (const auto& t : texts) {
        if (!first) out += ',';
        first = false;
        KitJSON::appendString(out, t);
    }
    out += ']';
}

// Takes the value by reference because a value that is not null is read afterwards. A failed
// simdjson result throws simdjson_error when it is turned into bool, and decode catches that.
bool isNull(value& v) {
    return v.is_null();
}

// The view points into memory of the simdjson parser, which ends with the decode, so callers copy
// whatever they keep into a std::string.
std::string_view readText(value v, std::string_view key) {
    std::string_view text;
    if (const auto error = v.get_string().get(text)) throw KitJSON::errorFor(error, std::string(key));
    return text;
}

object readObject(value v, std::string_view key) {
    object obj;
    if (const auto error = v.get_object().get(obj)) throw KitJSON::errorFor(error, std::string(key));
    return obj;
}

// Two things can fail here: a value that is no string is reported by readText, and a string that
// does not parse as a UUID as corrupted data.
Uuid readUuid(value v, std::string_view key) {
    const auto uuid = Uuid::parse(readText(v, key));
    if (!uuid) fail(Kind::dataCorrupted, key, "\"" + std::string(key) + "\" is not a UUID");
    return *uuid;
}

// Reports the first missing key in the order of the list: a play without "song" and "heard" is
// reported for "song".
void requireAll(std::initializer_list<std::pair<bool, const char*>> seen) {
    for (const auto& [present, key] : seen)
        if (!present) fail(Kind::keyNotFound, key, std::string("the key \"") + key + "\" is missing");
}

// A required key given null counts as missing.
bool present(value& v) {
    return !isNull(v);
}

Song readSong(value v) {
    Song song;
    bool title = false;
    // Fields are taken in the order of the text, so any key order is accepted. Keys that match no
    // branch are passed over without an error.
    for (auto field : readObject(v, "song")) {
        const std::string_view key = field.unescaped_key();
        value fieldValue = field.value();
        if (key == "artist") {
            if (isNull(fieldValue))
                song.artist.reset();
            else
                song.artist = std::string(readText(fieldValue, key));
        } else if (key == "title" && present(fieldValue)) {
            song.title = std::string(readText(fieldValue, key));
            title = true;
        }
    }
    requireAll({{title, "title"}});
    return song;
}

Favorite readFavorite(value v) {
    Favorite favorite;
    // The flags are needed because a default-constructed member looks no different from one that
    // was read. Only required keys have one.
    bool station = false, added = false;
    // An array element has no key of its own, so an error about its type names the list it belongs
    // to.
    for (auto field : readObject(v, "favorites")) {
        const std::string_view key = field.unescaped_key();
        value fieldValue = field.value();
        if (key == "station" && present(fieldValue)) {
            favorite.station = StationJSON::decode(fieldValue);
            station = true;
        } else if (key == "folderID") {
            // Null and a missing key both mean that the favourite is in no folder, but a malformed
            // identifier is an error.
            if (isNull(fieldValue))
                favorite.folderID.reset();
            else
                favorite.folderID = readUuid(fieldValue, key);
        } else if (key == "added" && present(fieldValue)) {
            favorite.added = KitJSON::Decoder::date(fieldValue, key);
            added = true;
        }
    }
    requireAll({{station, "station"}, {added, "added"}});
    return favorite;
}

// Both keys are required. The identifier matters beyond the folder itself, as favourites refer to
// it through their "folderID".
FavoriteFolder readFolder(value v) {
    FavoriteFolder folder;
    bool id = false, name = false;
    for (auto field : readObject(v, "folders")) {
        const std::string_view key = field.unescaped_key();
        value fieldValue = field.value();
        if (key == "id" && present(fieldValue)) {
            folder.id = readUuid(fieldValue, key);
            id = true;
        } else if (key == "name" && present(fieldValue)) {
            folder.name = std::string(readText(fieldValue, key));
            name = true;
        }
    }
    requireAll({{id, "id"}, {name, "name"}});
    return folder;
}

// Has the form of a favourite without a folder, with the time under "played" instead of "added".
RecentPlay readRecent(value v) {
    RecentPlay recent;
    bool station = false, played = false;
    for (auto field : readObject(v, "recents")) {
        const std::string_view key = field.unescaped_key();
        value fieldValue = field.value();
        if (key == "station" && present(fieldValue)) {
            recent.station = StationJSON::decode(fieldValue);
            station = true;
        } else if (key == "played" && present(fieldValue)) {
            recent.played = KitJSON::Decoder::date(fieldValue, key);
            played = true;
        }
    }
    requireAll({{station, "station"}, {played, "played"}});
    return recent;
}

SongPlay readSongPlay(value v) {
    SongPlay play;
    bool id = false, song = false, stationID = false, stationName = false, heard = false;
    for (auto field : readObject(v, "history")) {
        const std::string_view key = field.unescaped_key();
        value fieldValue = field.value();
        // All the known keys are required here, so one test covers them: a null is skipped, its
        // flag stays false and requireAll reports the key as missing.
        if (!present(fieldValue)) continue;
        if (key == "id") {
            play.id = readUuid(fieldValue, key);
            id = true;
        } else if (key == "song") {
            play.song = readSong(fieldValue);
            song = true;
        } else if (key == "stationID") {
            play.stationID = std::string(readText(fieldValue, key));
            stationID = true;
        } else if (key == "stationName") {
            play.stationName = std::string(readText(fieldValue, key));
            stationName = true;
        } else if (key == "heard") {
            play.heard = KitJSON::Decoder::date(fieldValue, key);
            heard = true;
        }
    }
    requireAll({{id, "id"},
                {song, "song"},
                {stationID, "stationID"},
                {stationName, "stationName"},
                {heard, "heard"}});
    return play;
}

// Passes the elements to `read` in file order. On-Demand moves forward through the text, so `read`
// must be done with an element when it returns. An exception from it ends the whole decode.
template <class Read>
void readArray(value v, std::string_view key, Read&& read) {
    array items;
    if (const auto error = v.get_array().get(items)) throw KitJSON::errorFor(error, std::string(key));
    for (auto item : items) {
        value element;
        if (const auto error = item.get(element)) throw KitJSON::errorFor(error, std::string(key));
        read(element);
    }
}

}  // namespace

// Each literal closes the previous member and opens the next one, so members can't be reordered
// without changing their neighbours' brackets. Every top-level key is written, even when its list
// is empty.
std::string LibraryJSON::encode(const Library& library) {
    const auto encoder = KitJSON::makeEncoder();
    std::string out;
    // Estimates that only save reallocations: 5000 plays alone reserve 1,000,256 bytes. Longer
    // content still fits, as the string grows.
    out.reserve(256 + library.history.size() * 200 +
                (library.favorites.size() + library.recents.size()) * 900);
    out += "{\"collections\":[";
    for (size_t i = 0; i < library.collections.size(); ++i) {
        if (i) out += ',';
        // The text goes in unchanged, so it has to be a complete JSON object, which is what decode
        // demands of each collection.
        out += library.collections[i].encode();
    }
    out += "],\"failures\":{";
    bool first = true;
    // Written as an object from station identifier to count. The map is ordered, so the
    // identifiers come out sorted.
    for (const auto& [id, count] : library.failures) {
        if (!first) out += ',';
        first = false;
        KitJSON::appendString(out, id);
        out += ':';
        out += std::to_string(count);
    }
    out += "},\"favorites\":[";
    for (size_t i = 0; i < library.favorites.size(); ++i) {
        const auto& f = library.favorites[i];
        if (i) out += ',';
        out += "{\"added\":";
        writeDate(out, f.added);
        // An absent folder leaves the key out altogether. Its place between "added" and "station"
        // keeps the keys sorted.
        if (f.folderID) {
            out += ",\"folderID\":";
            KitJSON::appendString(out, f.folderID->text());
        }
        out += ",\"station\":";
        // The station is first turned into its JSON form and then into text by the same encoder,
        // which serves all the favourites and recents.
        out += encoder.encode(StationJSON::encode(f.station, encoder));
        out += '}';
    }
    out += "],\"folders\":[";
    for (size_t i = 0; i < library.folders.size(); ++i) {
        if (i) out += ',';
        out += "{\"id\":";
        KitJSON::appendString(out, library.folders[i].id.text());
        out += ",\"name\":";
        KitJSON::appendString(out, library.folders[i].name);
        out += '}';
    }
    out += "],\"hidden\":";
    writeTextArray(out, library.hidden);
    out += ",\"history\":[";
    // Written newest first, as stored; decode appends in the same order, so no sorting is needed
    // after reading.
    for (size_t i = 0; i < library.history.size(); ++i) {
        const auto& p = library.history[i];
        if (i) out += ',';
        out += "{\"heard\":";
        writeDate(out, p.heard);
        out += ",\"id\":";
        KitJSON::appendString(out, p.id.text());
        out += ",\"song\":";
        writeSong(out, p.song);
        out += ",\"stationID\":";
        KitJSON::appendString(out, p.stationID);
        out += ",\"stationName\":";
        KitJSON::appendString(out, p.stationName);
        out += '}';
    }
    out += "],\"recents\":[";
    for (size_t i = 0; i < library.recents.size(); ++i) {
        if (i) out += ',';
        out += "{\"played\":";
        writeDate(out, library.recents[i].played);
        out += ",\"station\":";
        out += encoder.encode(StationJSON::encode(library.recents[i].station, encoder));
        out += '}';
    }
    out += "],\"removed\":";
    writeTextArray(out, library.removed);
    out += '}';
    return out;
}

// Fills a fresh library, so a top-level key that is missing leaves its member empty. The result is
// returned only after the last check, and a caller gets either the whole library or an exception.
Library LibraryJSON::decode(std::string_view json) {
    auto decoder = KitJSON::makeDecoder();
    Library library;
    try {
        // On-Demand parses while the values are being read, so the decoder and the document must
        // live until the loop below is over.
        auto document = decoder.iterate(json);
        object top;
        if (const auto error = document.get_object().get(top)) throw KitJSON::errorFor(error, {});
        for (auto field : top) {
            const std::string_view key = field.unescaped_key();
            value v = field.value();
            // Null is treated like a missing key at this level, unlike a null for a required key
            // inside an element.
            if (isNull(v)) continue;
            if (key == "favorites") {
                // A repeated key replaces the earlier list instead of adding to it; the other
                // members do the same.
                library.favorites.clear();
                readArray(v, key, [&](value item) { library.favorites.push_back(readFavorite(item)); });
            } else if (key == "folders") {
                library.folders.clear();
                readArray(v, key, [&](value item) { library.folders.push_back(readFolder(item)); });
            } else if (key == "recents") {
                library.recents.clear();
                readArray(v, key, [&](value item) { library.recents.push_back(readRecent(item)); });
            } else if (key == "history") {
                library.history.clear();
                readArray(v, key, [&](value item) { library.history.push_back(readSongPlay(item)); });
            } else if (key == "collections") {
                library.collections.clear();
                readArray(v, key, [&](value item) {
                    // The collection is handed on as its raw text, since SmartCollection::decode
                    // does its own parsing. Going through readObject first rejects elements that
                    // are not objects.
                    std::string_view raw;
                    if (const auto error = readObject(item, key).raw_json().get(raw))
                        throw KitJSON::errorFor(error, "collections");
                    library.collections.push_back(SmartCollection::decode(raw));
                });
            } else if (key == "failures") {
                library.failures.clear();
                for (auto entry : readObject(v, key)) {
                    const std::string_view id = entry.unescaped_key();
                    // The identifier is copied before the count is read, as it serves both as the
                    // key of the error and as the key of the map.
                    std::string station(id);
                    int64_t count = 0;
                    // Anything but a whole number within 64 bits is an error, null included. An
                    // identifier that comes twice keeps its last count.
                    if (const auto error = entry.value().get_int64().get(count))
                        throw KitJSON::errorFor(error, station);
                    library.failures[std::move(station)] = count;
                }
            } else if (key == "hidden" || key == "removed") {
                // Both sets have the same form, an array of strings. Duplicates in the text
                // collapse into one entry.
                auto& set = key == "hidden" ? library.hidden : library.removed;
                set.clear();
                readArray(v, key, [&](value item) { set.emplace(readText(item, key)); });
            }
        }
        const char* trailing = nullptr;
        // Reading stops at the closing brace of the top object, so whatever follows it would go
        // unnoticed without this check. For a text such as {}{} the position is not yet at the
        // end, and the decode fails.
        if (document.current_location().get(trailing) != simdjson::OUT_OF_BOUNDS)
            fail(Kind::invalidJSON, {}, "there is text after the JSON value");
    } catch (const simdjson::simdjson_error& e) {
        // Implicit conversions of simdjson results, such as those of the keys, throw this type. It
        // is turned into the DecodingError that the explicit checks throw, so callers have one
        // type to handle.
        throw KitJSON::errorFor(e.error(), {});
    } catch (const nlohmann::json::exception& e) {
        // Only the collections are reported here, as the one part of the loop that is decoded from
        // raw text by a separate parser.
        fail(Kind::dataCorrupted, "collections", e.what());
    }
    return library;
}

}  // namespace tolvane
