/*
 * Runs directory refreshes against a scripted loopback server and checks the resulting catalog,
 * the ids reported as removed and the effect on a user's library. A refresh asks for the top list
 * first, then looks up the kept stations that list lacks. Found stations are appended to the
 * catalog, while unfound and blocked ones are reported as removed. The server records its
 * requests, so the tests can also check what was asked. The library tests hand the result to the
 * apply step, which changes the library in place.
 */
#include "kit/directory/Refresher.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "LoopbackDirectory.h"
#include "kit/base/Text.h"
#include "kit/directory/Blocklist.h"
#include "kit/directory/RadioBrowser.h"
#include "kit/library/Library.h"
#include "kit/station/StationJSON.h"

using namespace tolvane;
using tolvane::testing::errorOf;
using tolvane::testing::LoopbackDirectory;
using tolvane::testing::readTestData;
using Names = std::vector<std::string>;
using IDs = std::set<std::string, std::less<>>;

namespace {

// Each refresh gets this fixed time, so the catalog's fetched time can be compared exactly.
const Date refreshedAt(std::chrono::hours(500'000));
// The tests count on the directory having no station under these two ids, neither in the top list
// nor in the look-up pool.
const std::string gone1 = "00000000-dead-4bee-8000-000000000001";
const std::string gone2 = "00000000-dead-4bee-8000-000000000002";

Names idsOf(const std::vector<Station>& stations) {
    Names ids;
    for (const auto& s : stations) ids.push_back(s.id);
    return ids;
}

// The directory's top list is the recorded top-click answer; its look-up pool also holds the
// stations of one country, none of which are in the top list.
struct Directory {
    LoopbackDirectory server;
    std::vector<Station> top = decodeStations(readTestData("stations_topclick_off0_lim128.json"));
    std::vector<Station> others = decodeStations(readTestData("stations_search_countrycode_be.json"));

    Directory() {
        server.answer("/json/stations/search", {200, readTestData("stations_topclick_off0_lim128.json")});
        server.addStations(readTestData("stations_topclick_off0_lim128.json"));
        server.addStations(readTestData("stations_search_countrycode_be.json"));
    }

    RefreshResult refresh(const Names& kept, const IDs& blocked = {}) {
        return Refresher::refresh(server.client(), kept, blocked, 10'000, refreshedAt);
    }
    // Flattens the comma-joined ids of the look-up requests into one list, so the checks do not
    // depend on how ids were spread over requests.
    Names lookedUp() const {
        Names ids;
        for (const auto& r : server.requests("/json/stations/byuuid")) {
            const std::string joined = r.params.find("uuids")->second;
            for (size_t start = 0; start <= joined.size();) {
                // After the last comma, find gives npos, which min turns into the text's length;
                // start then moves past that length and the loop ends. For "a,b" the pieces are 0
                // to 1 and 2 to 3, and start ends at 4.
                const size_t end = std::min(joined.find(',', start), joined.size());
                ids.push_back(joined.substr(start, end - start));
                start = end + 1;
            }
        }
        return ids;
    }
};

}  // namespace

TEST(Refresher, KeepsKeptStationsMissingFromTheTopListAndReportsTheOnesTheDirectoryNoLongerHas) {
    Directory d;
    // others[7] stands before others[2], so the checks below also pin that look-ups and appended
    // stations follow the kept order.
    const Names kept = {d.others[7].id, d.top[3].id, gone1, d.others[2].id, gone2};
    const RefreshResult result = d.refresh(kept);

    // The kept station among the top stations is not looked up.
    EXPECT_EQ(d.lookedUp(), (Names{d.others[7].id, gone1, d.others[2].id, gone2}));
    EXPECT_EQ(d.server.requests("/json/stations/search").at(0).params.find("limit")->second, "10000");

    Names expected = idsOf(d.top);
    expected.push_back(d.others[7].id);
    expected.push_back(d.others[2].id);
    EXPECT_EQ(idsOf(result.catalog.stations), expected);
    // The top list fills indexes 0 to 127, so 128 is the first looked-up station. The whole
    // station is compared here, not just its id.
    EXPECT_EQ(result.catalog.stations[128], d.others[7]);
    EXPECT_EQ(result.catalog.fetched, refreshedAt);
    EXPECT_EQ(result.catalog.source, Catalog::Source::directory);
    EXPECT_EQ(result.removed, (IDs{gone1, gone2}));
}

TEST(Refresher, WithNothingMissingFromTheTopListTheCatalogIsTheTopList) {
    Directory d;
    // The second list holds the first and last top stations, so matching has to reach both ends of
    // the list.
    for (const Names& kept : {Names{}, Names{d.top[0].id, d.top[127].id}}) {
        const RefreshResult result = d.refresh(kept);
        EXPECT_EQ(result, (RefreshResult{Catalog(d.top, refreshedAt, Catalog::Source::directory), {}}));
    }
    EXPECT_TRUE(d.server.requests("/json/stations/byuuid").empty());
}

TEST(Refresher, AnEmptyTopListFailsInsteadOfEmptyingTheCatalog) {
    Directory d;
    // Replaces the answer set in the constructor. An empty array is valid JSON with status 200,
    // yet the refresh must treat it as unreadable.
    d.server.answer("/json/stations/search", {200, "[]"});
    EXPECT_EQ(errorOf([&] { d.refresh({d.others[0].id}); }), RadioBrowserError::unreadable());
    // The kept id would need a look-up, but the failure comes first, so that request is not sent.
    EXPECT_TRUE(d.server.requests("/json/stations/byuuid").empty());
}

TEST(Refresher, AFailedDirectoryRequestEndsTheRefreshWithItsError) {
    struct Case {
        const char* name;
        std::string path;
        LoopbackDirectory::Answer answer;
        RadioBrowserError error;
    };
    const Case cases[] = {
        {"top list rate limited", "/json/stations/search", {429, ""}, RadioBrowserError::rateLimited()},
        {"top list not an array", "/json/stations/search", {200, "{}"}, RadioBrowserError::unreadable()},
        {"look-up fails", "/json/stations/byuuid", {503, ""}, RadioBrowserError::allServersFailed()},
        {"look-up refused", "/json/stations/byuuid", {404, ""}, RadioBrowserError::badStatus(404)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory per case keeps one case's failing answer from reaching the next.
        Directory d;
        d.server.answer(c.path, c.answer);
        // others[0] is not in the top list, so it forces a look-up; with no kept ids the two
        // look-up cases would not reach their failing path.
        EXPECT_EQ(errorOf([&] { d.refresh({d.others[0].id}); }), c.error);
    }
}

TEST(Refresher, BlockedStationsAreDroppedAndReportedWhenKeptOrListed) {
    Directory d;
    // One top station stored with an upper-case identifier: a lower-cased list does not match it.
    auto topJSON = nlohmann::json::parse(readTestData("stations_topclick_off0_lim128.json"));
    const std::string upperID = text::upper(topJSON[5]["stationuuid"].get<std::string>());
    topJSON[5]["stationuuid"] = upperID;
    d.server.answer("/json/stations/search", {200, topJSON.dump()});

    // Three ways a blocked station can meet the refresh: in the top list alone, in the top list
    // and kept, or kept and found by look-up.
    const std::string listedOnly = d.top[0].id, listedAndKept = d.top[1].id, lookedUp = d.others[4].id;
    // The first id is passed in upper case and must still match its station. The last belongs to
    // no station and must not show up in removed.
    const IDs blocked = Blocklist::normalizedIDs(
        {text::upper(listedOnly), listedAndKept, lookedUp, text::lower(upperID), "not-a-station-anyone-has"});
    const RefreshResult result = d.refresh({listedAndKept, lookedUp, d.others[5].id}, blocked);

    EXPECT_EQ(result.removed, (IDs{listedOnly, listedAndKept, lookedUp}));
    Names expected;
    // Starts at 2 because the first two top stations are blocked. Index 5 needs upperID, as d.top
    // was decoded from the unchanged recording.
    for (size_t i = 2; i < d.top.size(); ++i) expected.push_back(i == 5 ? upperID : d.top[i].id);
    expected.push_back(d.others[5].id);
    EXPECT_EQ(idsOf(result.catalog.stations), expected);
}

TEST(Refresher, RemovalsMissingIsWhatNoFoundStationCarries) {
    Directory d;
    // gone1 is asked for twice but reported once, and the found stations come in another order
    // than the ids: neither order nor duplicates matter.
    EXPECT_EQ(Removals::missing({d.top[0].id, gone1, d.top[1].id, gone1}, {d.top[1], d.top[0]}),
              (IDs{gone1}));
    EXPECT_EQ(Removals::missing({}, d.top), IDs{});
    EXPECT_EQ(Removals::missing({gone1, gone2}, {}), (IDs{gone1, gone2}));
}

// One lagging answer must not cost the user a favourite for good.
TEST(Refresher, AStationListedAgainLeavesRemovedUnlessBlocked) {
    Directory d;
    const Station favorite = d.others[10];
    const Station recent = d.others[11];
    const Station once = d.top[20];  // marked removed long ago, listed among the top stations refreshedAt
    Library library;
    library.addFavorite(favorite, std::nullopt, refreshedAt);
    library.recordRecent(recent, refreshedAt);
    // Both ids start out marked. The refresh lists the first again but not gone1, so apply must
    // clear one mark and leave the other, though neither id is in kept.
    library.removed.insert(once.id);
    library.removed.insert(gone1);
    const Names kept = {favorite.id, recent.id};

    // The directory's look-up lags: it has not got the favourite.
    d.server.removeStation(favorite.id);
    RefreshResult result = d.refresh(kept);
    EXPECT_EQ(result.removed, IDs{favorite.id});
    Refresher::apply(result, library);
    EXPECT_EQ(library.removed, (IDs{favorite.id, gone1}));
    EXPECT_FALSE(library.isAvailable(favorite.id));
    // A removed favourite stays in the library and is just unavailable, so it can become available
    // again once the directory has it.
    EXPECT_TRUE(library.isFavorite(favorite.id));
    ASSERT_EQ(library.recents.size(), 1u);

    // The next refresh finds it again.
    d.server.addStations(nlohmann::json::array(
                             {nlohmann::json::parse(readTestData("stations_search_countrycode_be.json"))[10]})
                             .dump());
    result = d.refresh(kept);
    EXPECT_TRUE(result.removed.empty());
    Refresher::apply(result, library);
    EXPECT_EQ(library.removed, IDs{gone1});
    EXPECT_TRUE(library.isAvailable(favorite.id));

    // Blocked, it is removed and stays removed however often the directory lists it.
    for (int i = 0; i < 2; ++i) {
        // The second pass starts with the id already marked and the station still served, so it
        // would show a listing wrongly clearing the mark.
        result = d.refresh(kept, Blocklist::normalizedIDs({favorite.id}));
        Refresher::apply(result, library);
        EXPECT_EQ(library.removed, (IDs{favorite.id, gone1}));
    }
    EXPECT_TRUE(library.recents.size() == 1 && library.recents[0].station.id == recent.id);
}

TEST(Refresher, ApplyMarksRemovedStationsAndRefreshesTheKeptCopies) {
    Directory d;
    Station staleCopy = d.others[12];
    // The changed name makes this copy differ from the directory's, so the last two checks can
    // tell that apply replaced it.
    staleCopy.name = "an old name";
    Library library;
    library.addFavorite(staleCopy, std::nullopt, refreshedAt);
    library.recordRecent(d.others[13], refreshedAt);
    library.recordRecent(staleCopy, refreshedAt);
    d.server.removeStation(d.others[13].id);

    const RefreshResult result = d.refresh({staleCopy.id, d.others[13].id});
    Refresher::apply(result, library);

    EXPECT_EQ(library.removed, IDs{d.others[13].id});
    ASSERT_EQ(library.recents.size(), 1u);  // the removed station's recent play is gone
    EXPECT_EQ(library.recents[0].station, d.others[12]);
    EXPECT_EQ(library.favorites.at(0).station, d.others[12]);
}
