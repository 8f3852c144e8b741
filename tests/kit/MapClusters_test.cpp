/*
 * Checks the geometry behind the station map: distances between coordinates, mean positions per
 * country code, and the grouping of stations into country or city clusters. Tests describe
 * stations as short field lists, turn them into records with makeAll, and compare the clusters'
 * identifiers, titles, positions and member order. Country clusters stand at the centroids and
 * take in members without a position, while city clusters come from grid cells and need one.
 * unplacedCount has to agree with both, which the last test checks on 600 generated stations.
 */
#include "kit/query/MapClusters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "kit/base/KitJSON.h"
#include "kit/station/Coordinate.h"
#include "kit/station/Geo.h"
#include "tests/support/TestStation.h"

using namespace tolvane;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Designated initialisers let a test name just the fields it is about, but they have to follow the
// order of declaration here. Latitude and longitude are separate optionals, so half a position can
// be built.
struct Fields {
    std::string id{};
    std::string countryCode{};
    std::string country{};
    std::string state{};
    int64_t clicks = 0;
    std::optional<double> latitude{};
    std::optional<double> longitude{};
};

Station make(const Fields& s) {
    return testStation({.id = s.id,
                        .url = "http://radio.example/" + s.id,
                        .country = s.country,
                        .countryCode = s.countryCode,
                        .state = s.state,
                        .codec = "MP3",
                        .bitrate = 128,
                        .lastCheckOK = true,
                        .clickCount = s.clicks,
                        .latitude = s.latitude,
                        .longitude = s.longitude});
}

std::vector<Station> makeAll(const std::vector<Fields>& entries) {
    std::vector<Station> out;
    for (const Fields& s : entries) out.push_back(make(s));
    return out;
}

// The result points into the given vector, which has to outlive it, and is null when no cluster
// has the identifier.
const StationCluster* find(const std::vector<StationCluster>& clusters, std::string_view id) {
    for (const auto& c : clusters) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Coordinate

TEST(Coordinate, DistanceKnownValuesAndSymmetry) {
    // One degree along a great circle is π × 6371 / 180 = 111.19 km on a sphere with a radius of
    // 6371 km, and 180 degrees are 20015.09 km.
    struct Case {
        Coordinate a, b;
        double km;
    } cases[] = {
        {{0, 0}, {0, 0}, 0},
        {{0, 0}, {0, 1}, 111.19492664455873},
        {{0, 0}, {1, 0}, 111.19492664455873},
        {{0, 0}, {0, 180}, 20015.086796020572},
        {{90, 0}, {-90, 0}, 20015.086796020572},
        {{52.52, 13.405}, {48.1372, 11.5756}, 504.2},  // Berlin to Munich
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.latitude << "," << c.a.longitude << " -> " << c.b.latitude
                                        << "," << c.b.longitude);
        // The Berlin to Munich value is given to one decimal, so that row, picked out by its
        // range, gets a tolerance of 1 km. The reverse distance has to be exactly equal.
        EXPECT_NEAR(c.a.distance(c.b), c.km, c.km > 500 && c.km < 510 ? 1.0 : 1e-6);
        EXPECT_EQ(c.a.distance(c.b), c.b.distance(c.a));
    }
}

TEST(Coordinate, NearlyAntipodalPointsGiveHalfTheCircumferenceNotNaN) {
    // Rounding makes the haversine term exceed 1 for these points.
    const Coordinate a(0.08, 0), b(-0.08, 180);
    // The points are exactly opposite. A term above 1 has no real arcsine, so without a limit the
    // distance would be NaN.
    const double d = a.distance(b);
    ASSERT_FALSE(std::isnan(d));
    EXPECT_NEAR(d, 20015.086796020572, 1e-6);
}

// Limiting the haversine term must not turn NaN into an ordinary distance; a broken coordinate has
// to stay recognizable in the result.
TEST(Coordinate, NaNFieldGivesNaNDistance) {
    EXPECT_TRUE(std::isnan(Coordinate(notANumber, 0).distance(Coordinate(1, 1))));
    EXPECT_TRUE(std::isnan(Coordinate(1, 1).distance(Coordinate(0, notANumber))));
}

TEST(Coordinate, EqualityAndHash) {
    EXPECT_EQ(Coordinate(1, 2), Coordinate(1, 2));
    EXPECT_NE(Coordinate(1, 2), Coordinate(2, 1));
    // 0.0 and -0.0 compare equal but have different bits, so hashing the raw bits would break the
    // rule that equal values have equal hashes.
    EXPECT_EQ(std::hash<Coordinate>{}(Coordinate(0.0, 1)), std::hash<Coordinate>{}(Coordinate(-0.0, 1)));
}

TEST(Coordinate, JSONRoundTripAndStrictReading) {
    const nlohmann::json j = Coordinate(51.5, -0.25);
    EXPECT_EQ(j.dump(), R"({"latitude":51.5,"longitude":-0.25})");
    EXPECT_EQ(j.get<Coordinate>(), Coordinate(51.5, -0.25));
    EXPECT_EQ(nlohmann::json::parse(R"({"latitude":1,"longitude":2})").get<Coordinate>(), Coordinate(1, 2));
    for (const char* bad : {R"({"latitude":1})", R"({"longitude":1})", R"({"latitude":"1","longitude":2})",
                            R"({"latitude":1,"longitude":null})", R"([1,2])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(nlohmann::json::parse(bad).get<Coordinate>(), KitJSON::DecodingError);
    }
}

// ------------------------------------------------------------------------------------------------
// Centroids

TEST(Geo, CentroidsAreMeansOfPlacedStationsPerCode) {
    const auto stations = makeAll({
        {.id = "a", .countryCode = "DE", .latitude = 50, .longitude = 8},
        {.id = "b", .countryCode = "DE", .latitude = 52, .longitude = 10},
        {.id = "c", .countryCode = "DE"},                                  // no position
        {.id = "d", .countryCode = "FR", .latitude = 48},                  // half a position
        {.id = "e", .countryCode = "", .latitude = 1, .longitude = 1},     // no code
        {.id = "f", .countryCode = "nl", .latitude = 52, .longitude = 5},  // upper-cased when built
    });
    // Only a and b count for DE: (50 + 52) / 2 = 51 and (8 + 10) / 2 = 9. FR has no complete
    // position and so gets no entry, not a default one.
    const auto centroids = Geo::countryCentroids(stations);
    ASSERT_EQ(centroids.size(), 2u);
    EXPECT_EQ(centroids.at("DE"), Coordinate(51, 9));
    EXPECT_EQ(centroids.at("NL"), Coordinate(52, 5));
    EXPECT_FALSE(centroids.contains("FR"));
}

// A position is used or rejected as a whole: the longitude 9 of b and c must not enter the mean
// although it is valid. DE therefore stays at the position of a, and XX, with no usable station,
// has no entry.
TEST(Geo, UnplaceablePositionsNeitherCountNorPoisonTheCentroid) {
    const auto stations = makeAll({
        {.id = "a", .countryCode = "DE", .latitude = 50, .longitude = 8},
        {.id = "b", .countryCode = "DE", .latitude = notANumber, .longitude = 9},
        {.id = "c", .countryCode = "DE", .latitude = 1e300, .longitude = 9},
        {.id = "d", .countryCode = "DE", .latitude = 45, .longitude = 181},
        {.id = "e",
         .countryCode = "XX",
         .latitude = 10,
         .longitude = -std::numeric_limits<double>::infinity()},
    });
    const auto centroids = Geo::countryCentroids(stations);
    ASSERT_EQ(centroids.size(), 1u);
    EXPECT_EQ(centroids.at("DE"), Coordinate(50, 8));
}

TEST(Geo, EmptyListGivesNoCentroids) {
    EXPECT_TRUE(Geo::countryCentroids({}).empty());
}

// ------------------------------------------------------------------------------------------------
// Clusters

TEST(MapClusters, LevelRawValues) {
    EXPECT_EQ(MapClusters::rawValue(MapClusters::Level::country), "country");
    EXPECT_EQ(MapClusters::rawValue(MapClusters::Level::city), "city");
    EXPECT_EQ(MapClusters::levelFromRawValue("city"), MapClusters::Level::city);
    EXPECT_EQ(MapClusters::levelFromRawValue("country"), MapClusters::Level::country);
    EXPECT_EQ(MapClusters::levelFromRawValue("City"), std::nullopt);
    EXPECT_EQ(MapClusters::levelFromRawValue(""), std::nullopt);
}

TEST(MapClusters, EmptyListGivesNothing) {
    for (auto level : {MapClusters::Level::country, MapClusters::Level::city}) {
        EXPECT_TRUE(MapClusters::clusters({}, level).empty());
        EXPECT_EQ(MapClusters::unplacedCount({}, level), 0);
    }
}

TEST(MapClusters, CountryClusterTakesPositionlessMembersMostClickedFirst) {
    const auto stations = makeAll({
        {.id = "a", .countryCode = "DE", .country = "Germany", .clicks = 5, .latitude = 50, .longitude = 8},
        {.id = "b",
         .countryCode = "DE",
         .country = "Deutschland",
         .clicks = 1,
         .latitude = 52,
         .longitude = 10},
        {.id = "c", .countryCode = "DE", .country = "Germany", .clicks = 9},
        {.id = "d", .countryCode = "DE", .country = "Germany", .clicks = 5},  // ties with a: list order
    });
    // The order by clicks is c with 9, a and d with 5 in list order, b with 1, and the title is
    // taken from c. c and d have no position, so the coordinate is the mean of a and b alone.
    const auto clusters = MapClusters::countryClusters(stations);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].id, "country-DE");
    EXPECT_EQ(clusters[0].title, "Germany");
    EXPECT_EQ(clusters[0].coordinate, Coordinate(51, 9));
    EXPECT_EQ(clusters[0].stationIDs, (std::vector<std::string>{"c", "a", "d", "b"}));
    EXPECT_EQ(clusters[0].count(), 4);
}

TEST(MapClusters, CountryTitleComesFromTheMostClickedMember) {
    const auto stations = makeAll({
        {.id = "a", .countryCode = "GB", .country = "UK", .clicks = 1, .latitude = 51, .longitude = 0},
        {.id = "b",
         .countryCode = "GB",
         .country = "United Kingdom",
         .clicks = 7,
         .latitude = 53,
         .longitude = -2},
        {.id = "c", .countryCode = "ES", .country = "", .clicks = 3, .latitude = 40, .longitude = -3},
    });
    const auto clusters = MapClusters::countryClusters(stations);
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(find(clusters, "country-GB")->title, "United Kingdom");
    // An empty country name is left empty and not replaced by the code.
    EXPECT_EQ(find(clusters, "country-ES")->title, "");
}

TEST(MapClusters, StationsWithoutCodeOrCentroidAreUnplacedAtCountryLevel) {
    const auto stations = makeAll({
        {.id = "a", .countryCode = "", .latitude = 10, .longitude = 10},  // position but no code
        {.id = "b", .countryCode = "FR"},                                 // FR has no placed station
        {.id = "c", .countryCode = "IT", .latitude = 42, .longitude = 12},
    });
    const auto clusters = MapClusters::countryClusters(stations);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].id, "country-IT");
    EXPECT_EQ(MapClusters::unplacedCount(stations, MapClusters::Level::country), 2);
    // At the city level only the position matters.
    EXPECT_EQ(MapClusters::unplacedCount(stations, MapClusters::Level::city), 1);
    const auto cities = MapClusters::cityClusters(stations, MapClusters::cityGrid);
    ASSERT_NE(find(cities, "city-40_40"), nullptr);
    EXPECT_EQ(find(cities, "city-40_40")->stationIDs, std::vector<std::string>{"a"});
}

// Truncation would give -0.1 / 0.25 = -0.4 the index 0 and merge the cells on both sides of zero;
// the floor gives -1. In the same way -33.87 / 0.25 = -135.48 becomes -136. The second hyphen in
// city--136_604 is the minus sign. A value on a cell's edge belongs to the cell that starts there,
// so 90 and 180 get the indices 360 and 720.
TEST(MapClusters, CellKeysRoundTowardsMinusInfinity) {
    struct Case {
        double latitude, longitude;
        const char* id;
    } cases[] = {
        {-0.1, -0.1, "city--1_-1"},
        {0.1, 0.2, "city-0_0"},
        {-33.87, 151.21, "city--136_604"},
        {52.5, 13.4, "city-210_53"},
        {0, 0, "city-0_0"},
        {-0.25, 0.25, "city--1_1"},
        {90, 180, "city-360_720"},
        {-90, -180, "city--360_-720"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto clusters = MapClusters::cityClusters(
            makeAll({{.id = "x", .latitude = c.latitude, .longitude = c.longitude}}), 0.25);
        ASSERT_EQ(clusters.size(), 1u);
        EXPECT_EQ(clusters[0].id, c.id);
        EXPECT_EQ(clusters[0].coordinate, Coordinate(c.latitude, c.longitude));
    }
}

TEST(MapClusters, CityClusterStandsAtTheMembersMeanPosition) {
    const auto stations = makeAll({
        {.id = "a", .clicks = 1, .latitude = 48.1, .longitude = 11.5},
        {.id = "b", .clicks = 3, .latitude = 48.2, .longitude = 11.7},
    });
    // 48.1 / 0.25 = 192.4 and 48.2 / 0.25 = 192.8 share row 192, and 11.5 and 11.7 share column
    // 46. The cluster stands at the plain mean, neither at the cell's centre nor weighted by
    // clicks.
    const auto clusters = MapClusters::cityClusters(stations, 0.25);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].id, "city-192_46");
    EXPECT_DOUBLE_EQ(clusters[0].coordinate.latitude, (48.1 + 48.2) / 2);
    EXPECT_DOUBLE_EQ(clusters[0].coordinate.longitude, (11.5 + 11.7) / 2);
    EXPECT_EQ(clusters[0].stationIDs, (std::vector<std::string>{"b", "a"}));
}

// The state is chosen by the number of members and the country by the most clicks. In the first
// case Bavaria has two members against one for Hesse, and Deutschland leads with 9 clicks. In the
// last case Saxony has more clicks, but both states occur once and the smaller text wins. An empty
// top country is left out, not replaced by the next station's.
TEST(MapClusters, CityTitles) {
    struct Member {
        std::string country, state;
        int64_t clicks;
    };
    struct Case {
        const char* name;
        std::vector<Member> members;
        const char* title;
    } cases[] = {
        {"most frequent state and top country",
         {{"Germany", "Hesse", 1},
          {"Germany", "Bavaria", 2},
          {"Germany", "Bavaria", 0},
          {"Deutschland", "", 9}},
         "Bavaria, Deutschland"},
        {"no state: top country alone", {{"Austria", "", 1}, {"Österreich", "", 5}}, "Österreich"},
        {"empty top country: state alone", {{"", "Hesse", 5}, {"Germany", "Hesse", 1}}, "Hesse"},
        {"neither: empty", {{"", "", 1}}, ""},
        {"equally frequent states: the smaller text",
         {{"Germany", "Saxony", 2}, {"Germany", "Hesse", 1}},
         "Hesse, Germany"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Fields> entries;
        for (size_t i = 0; i < c.members.size(); ++i) {
            entries.push_back({.id = std::to_string(i),
                               .country = c.members[i].country,
                               .state = c.members[i].state,
                               .clicks = c.members[i].clicks,
                               .latitude = 50.01,
                               .longitude = 8.01});
        }
        const auto clusters = MapClusters::cityClusters(makeAll(entries), 0.25);
        ASSERT_EQ(clusters.size(), 1u);
        EXPECT_EQ(clusters[0].title, c.title);
    }
}

TEST(MapClusters, ClustersComeLargestFirstThenById) {
    std::vector<Fields> entries;
    const auto add = [&](int n, const char* code, double lat) {
        for (int i = 0; i < n; ++i) {
            entries.push_back({.id = std::string(code) + std::to_string(i),
                               .countryCode = code,
                               .latitude = lat,
                               .longitude = 1});
        }
    };
    add(3, "BE", 10);
    add(5, "SE", 20);
    add(1, "NO", 30);
    add(3, "AT", 40);
    const auto stations = makeAll(entries);
    std::vector<std::string> ids;
    for (const auto& c : MapClusters::countryClusters(stations)) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"country-SE", "country-AT", "country-BE", "country-NO"}));
    ids.clear();
    for (const auto& c : MapClusters::clusters(stations, MapClusters::Level::city)) ids.push_back(c.id);
    // Ties go by text and not by number: city-160_4 comes before city-40_4 because 1 sorts before
    // 4. The rows are the latitudes divided by 0.25, such as 40 / 0.25 = 160 for AT.
    EXPECT_EQ(ids, (std::vector<std::string>{"city-80_4", "city-160_4", "city-40_4", "city-120_4"}));
}

TEST(MapClusters, LevelChoosesTheKindOfCluster) {
    const auto stations = makeAll({{.id = "a", .countryCode = "DE", .latitude = 50, .longitude = 8}});
    EXPECT_EQ(MapClusters::clusters(stations, MapClusters::Level::country)[0].id, "country-DE");
    EXPECT_EQ(MapClusters::clusters(stations, MapClusters::Level::city)[0].id, "city-200_32");
}

TEST(MapClusters, DuplicateIdentifierCountsOnceAsPlaced) {
    const auto stations = makeAll({
        {.id = "a", .countryCode = "DE", .latitude = 50, .longitude = 8},
        {.id = "a", .countryCode = "DE", .latitude = 50, .longitude = 8},
        {.id = "b", .countryCode = "DE"},
    });
    // The count is the list's length minus the distinct placed identifiers. At the country level a
    // and b are placed, so 3 - 2 = 1 and the repeated a is what remains; at the city level only a
    // is placed, so 3 - 1 = 2.
    EXPECT_EQ(MapClusters::unplacedCount(stations, MapClusters::Level::country), 1);
    EXPECT_EQ(MapClusters::unplacedCount(stations, MapClusters::Level::city), 2);
}

// A hand-built record can carry positions the decoder would never let through; such a station
// has no cell, joins no city cluster and counts as unplaced, and never corrupts a neighbour.
TEST(MapClusters, UnplaceablePositionsAreUnplacedAtCityLevel) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const auto stations = makeAll({
        {.id = "ok", .countryCode = "DE", .latitude = 50, .longitude = 8},
        {.id = "nanLat", .countryCode = "DE", .latitude = notANumber, .longitude = 8},
        {.id = "nanLon", .countryCode = "DE", .latitude = 50, .longitude = notANumber},
        {.id = "huge", .countryCode = "DE", .latitude = 1e300, .longitude = -1e300},
        {.id = "inf", .countryCode = "DE", .latitude = inf, .longitude = 8},
        {.id = "range", .countryCode = "DE", .latitude = 91, .longitude = 8},
    });
    // Converting NaN or a quotient as large as 1e300 / 0.25 to an integer is undefined behaviour
    // in C++, so such positions have to be rejected before a cell index is made.
    const auto cities = MapClusters::cityClusters(stations, MapClusters::cityGrid);
    ASSERT_EQ(cities.size(), 1u);
    EXPECT_EQ(cities[0].id, "city-200_32");
    EXPECT_EQ(cities[0].stationIDs, std::vector<std::string>{"ok"});
    EXPECT_EQ(cities[0].coordinate, Coordinate(50, 8));
    EXPECT_EQ(MapClusters::unplacedCount(stations, MapClusters::Level::city), 5);

    // At the country level they are stations without a position of their own.
    const auto countries = MapClusters::countryClusters(stations);
    ASSERT_EQ(countries.size(), 1u);
    EXPECT_EQ(countries[0].coordinate, Coordinate(50, 8));
    EXPECT_EQ(countries[0].count(), 6);
    EXPECT_EQ(MapClusters::unplacedCount(stations, MapClusters::Level::country), 0);
}

TEST(MapClusters, GridTooFineForAnIntegerCellLeavesStationsUnplaced) {
    const auto stations = makeAll({{.id = "a", .latitude = 50, .longitude = 8}});
    // 50 / 1e-300 does not fit an integer and 50 / 0 is infinite. -0.25 would give the finite
    // index -200, so a negative grid has to be refused by its sign.
    for (double grid : {1e-300, 0.0, -0.25, notANumber}) {
        SCOPED_TRACE(grid);
        EXPECT_TRUE(MapClusters::cityClusters(stations, grid).empty());
    }
}

TEST(StationCluster, EqualityAndHashCoverAllFields) {
    const StationCluster a{"city-1_1", "Hesse", {1, 2}, {"x", "y"}};
    StationCluster b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<StationCluster>{}(a), std::hash<StationCluster>{}(b));
    b.title = "He\u0301sse";  // not canonically equal
    EXPECT_NE(a, b);
    b = a;
    b.stationIDs = {"y", "x"};
    EXPECT_NE(a, b);
    b = a;
    b.coordinate.longitude = 2.5;
    EXPECT_NE(a, b);
    // The same é is written once as a single code point and once as e with a combining accent.
    // Titles compare by canonical equivalence, so the hash has to give one value for both
    // spellings.
    StationCluster composed{"c", "Caf\u00e9", {0, 0}, {}}, decomposed{"c", "Cafe\u0301", {0, 0}, {}};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<StationCluster>{}(composed), std::hash<StationCluster>{}(decomposed));
}

TEST(MapClusters, CountryClustersStandAtTheCentroidsAndAccountForEveryStation) {
    // A deterministic jumble of codes, positions (some unplaceable) and click counts.
    std::vector<Fields> entries;
    uint64_t x = 12345;
    // Unsigned arithmetic wraps, so the sequence is the same on every run. The comma expression
    // returns the high bits; the low bits of such a generator repeat after short periods.
    const auto next = [&x] { return x = x * 6364136223846793005ULL + 1442695040888963407ULL, x >> 33; };
    const char* codes[] = {"DE", "FR", "", "IT", "ES", "XX"};
    for (int i = 0; i < 600; ++i) {
        // 600 entries share 550 identifiers: s0 to s49 come twice, possibly under different codes.
        // Members of a braced list are evaluated left to right, so the code is drawn before the
        // clicks.
        Fields s{.id = "s" + std::to_string(i % 550),
                 .countryCode = codes[next() % 6],
                 .clicks = int64_t(next() % 40)};
        switch (next() % 4) {
            case 0:
                break;
            case 1:
                s.latitude = notANumber, s.longitude = 3;
                break;
            default:
                // Latitudes run from -90 to 89.9 and longitudes from -180 to 179.9, so these
                // positions are all within range.
                s.latitude = double(next() % 1800) / 10 - 90, s.longitude = double(next() % 3600) / 10 - 180;
        }
        // Without a latitude XX can have no centroid, so its stations exercise the unplaced path
        // at both levels.
        if (s.countryCode == "XX") s.latitude.reset();
        entries.push_back(s);
    }
    const auto stations = makeAll(entries);
    const auto centroids = Geo::countryCentroids(stations);
    const auto clusters = MapClusters::countryClusters(stations);
    ASSERT_EQ(clusters.size(), centroids.size());
    std::set<std::string> placed;
    for (const auto& c : clusters) {
        const std::string code = c.id.substr(std::string("country-").size());
        EXPECT_EQ(c.coordinate, centroids.at(code)) << code;
        for (const std::string& id : c.stationIDs) {
            // Identifiers repeat, so the code has to match as well; the identifier alone could
            // come from another country's entry.
            EXPECT_TRUE(std::any_of(stations.begin(), stations.end(),
                                    [&](const Station& st) { return st.id == id && st.countryCode == code; }))
                << id << " in " << c.id;
        }
        placed.insert(c.stationIDs.begin(), c.stationIDs.end());
    }
    EXPECT_EQ(MapClusters::unplacedCount(stations, MapClusters::Level::country),
              int64_t(stations.size() - placed.size()));
    std::set<std::string> inCities;
    for (const auto& c : MapClusters::cityClusters(stations, MapClusters::cityGrid)) {
        inCities.insert(c.stationIDs.begin(), c.stationIDs.end());
    }
    const auto expectedUnplacedInCities = int64_t(stations.size() - inCities.size());
    EXPECT_EQ(MapClusters::unplacedCount(stations, MapClusters::Level::city), expectedUnplacedInCities);
    // At most 550 of the 600 identifiers are distinct, so at least 50 entries are left over and
    // the comparison above is not one of zero with zero.
    EXPECT_GT(expectedUnplacedInCities, 0);
}
