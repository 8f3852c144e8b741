/*
 * Checks that blocklist bytes become a list of station identifiers and go back to bytes without
 * loss. Parsing and encoding keep order, case and duplicates; lower-casing and removing duplicates
 * happen only in normalizedIDs, which returns a set.
 */
#include "kit/directory/Blocklist.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tolvane;
using Names = std::vector<std::string>;
using IDs = std::set<std::string, std::less<>>;

// Parsing is all or nothing: in ["a1",2] the number discards "a1" as well. A failure and a valid
// empty list give the same empty result, so a caller cannot tell them apart.
TEST(Blocklist, ParseReadsOnlyTheOneKeyObject) {
    struct Case {
        const char* name;
        std::string bytes;
        Names ids;
    };
    const Case cases[] = {
        {"identifiers in file order, case and duplicates kept",
         R"({"stations":["B2C7-x","a1","B2C7-x"]})",
         {"B2C7-x", "a1", "B2C7-x"}},
        {"other keys are ignored", R"({"version":3,"stations":["a1"],"note":{"x":[1]}})", {"a1"}},
        {"an empty list", R"({"stations":[]})", {}},
        {"stations as text", R"({"stations":"a1"})", {}},
        {"stations null", R"({"stations":null})", {}},
        {"an element that is not text", R"({"stations":["a1",2]})", {}},
        {"no stations key", R"({"removed":["a1"]})", {}},
        {"a bare array", R"(["a1"])", {}},
        {"not JSON", "a1\nb2\n", {}},
        {"cut short", R"({"stations":["a1")", {}},
        {"trailing text", R"({"stations":["a1"]} x)", {}},
        {"no bytes", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Blocklist::parse(c.bytes), c.ids);
    }
}

TEST(Blocklist, TheShippedListParses) {
    std::ifstream in(TOLVANE_RESOURCE_SOURCE_DIR "/blocklist.json", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Needed because no bytes also parse to an empty list; without it a missing file would pass.
    ASSERT_FALSE(bytes.str().empty());
    EXPECT_EQ(Blocklist::parse(bytes.str()), Names{});
    EXPECT_EQ(Blocklist{}.encode(), R"({"stations":[]})");
}

// The two spellings of one UUID collapse into one. Lower-casing reaches beyond ASCII, as "É"
// shows, and spaces are kept.
TEST(Blocklist, NormalizedIDsAreLowerCaseAndOtherwiseUntouched) {
    EXPECT_EQ(Blocklist::normalizedIDs({"96062A7B-0601-11E8-AE97-52543BE04C81",
                                        "96062a7b-0601-11e8-ae97-52543be04c81", " Ab ", "ÉCOLE"}),
              (IDs{"96062a7b-0601-11e8-ae97-52543be04c81", " ab ", "école"}));
    EXPECT_TRUE(Blocklist::normalizedIDs({}).empty());
}

TEST(Blocklist, EncodeWritesTheOneKeyObjectThatParseReads) {
    const Blocklist list{{"a1", "B2", "a1"}};
    EXPECT_EQ(list.encode(), R"({"stations":["a1","B2","a1"]})");
    EXPECT_EQ(Blocklist::parse(list.encode()), list.stations);
}
