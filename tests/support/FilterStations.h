/*
 * Builds a fixed catalog of seven working stations and one whose last check failed.
 * filterStation() fills in the fields of a working station, and filterCatalog() collects the
 * results with the caller's fetch date. Tests that count matches depend on these exact values, so
 * a changed row can change their results.
 */
#pragma once

// A small catalog with tags, countries, languages, codecs and bitrates for the filter views' tests.

#include <string>
#include <vector>

#include "kit/directory/Catalog.h"
#include "tests/support/TestStation.h"

namespace testpeers {

inline tolvane::Station filterStation(const std::string& id, const std::string& name,
                                      std::vector<std::string> tags, const std::string& code,
                                      const std::string& language, const std::string& codec,
                                      int64_t bitrate) {
    // The stream address is built from the id, so distinct ids also give distinct addresses.
    tolvane::StationFields f{.id = id, .name = name, .url = "https://stream.example/" + id};
    f.tags = std::move(tags);
    f.countryCode = code;
    f.languages = {language};
    f.codec = codec;
    f.bitrate = bitrate;
    f.lastCheckOK = true;
    return tolvane::testStation(std::move(f));
}

// Three jazz stations (DE, AT, FR), two rock (DE, US), classical (AT), news (US) and a broken one.
inline tolvane::Catalog filterCatalog(const tolvane::Date& fetched) {
    // Values overlap on purpose of counting: four of these seven are German-language, four are
    // MP3, and j3 and n1 share the lowest bitrate, 64.
    std::vector<tolvane::Station> s = {
        filterStation("j1", "Blue Jazz FM", {"jazz"}, "DE", "german", "AAC", 128),
        filterStation("j2", "Jazz Lounge", {"jazz", "lounge"}, "AT", "german", "MP3", 192),
        filterStation("j3", "Paris Jazz", {"jazz"}, "FR", "french", "MP3", 64),
        filterStation("r1", "Rock One", {"rock"}, "DE", "german", "MP3", 320),
        filterStation("r2", "Rock Two", {"rock"}, "US", "english", "OGG", 96),
        filterStation("c1", "Klassik", {"classical"}, "AT", "german", "FLAC", 256),
        filterStation("n1", "News Talk", {"news"}, "US", "english", "MP3", 64),
    };
    // Built by hand because filterStation() marks its stations as working. It shares tag, country
    // and bitrate with j1, so a filter that let it through would find four jazz stations instead
    // of three. It has no language.
    tolvane::StationFields broken{.id = "b1", .name = "Broken Jazz", .url = "https://stream.example/b1"};
    broken.tags = {"jazz"};
    broken.countryCode = "DE";
    broken.codec = "MP3";
    broken.bitrate = 128;
    broken.lastCheckOK = false;
    s.push_back(tolvane::testStation(std::move(broken)));
    return tolvane::Catalog(std::move(s), fetched, tolvane::Catalog::Source::directory);
}

}  // namespace testpeers
