/*
 * Checks that random identifiers have the version 4 form, that parsing accepts either letter case
 * while text() writes capitals, and that malformed text is refused.
 */
#include "kit/base/Uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace tolvane {
namespace {

TEST(Uuid, RandomIsVersionFourUpperCaseAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const auto text = Uuid::random().text();
        ASSERT_EQ(text.size(), 36u);
        // Index 14 begins the third group and holds the version; index 19 begins the fourth, whose
        // top two bits are 10, hence 8, 9, A or B.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        for (const char c : text)
            EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
    const auto u = Uuid::parse("0e5c2d3a-1b2c-4d5e-8f90-a1b2c3d4e5f6");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->text(), "0E5C2D3A-1B2C-4D5E-8F90-A1B2C3D4E5F6");
    EXPECT_EQ(Uuid::parse(u->text()), u);
}

// The cases with the underscore, the 'G' and the braces are 36 characters long, so a check of the
// length alone would let them through.
TEST(Uuid, RejectsMalformedText) {
    for (const char* bad : {"", "0E5C2D3A1B2C4D5E8F90A1B2C3D4E5F6", "0E5C2D3A-1B2C-4D5E-8F90-A1B2C3D4E5F",
                            "0E5C2D3A-1B2C-4D5E-8F90-A1B2C3D4E5F67", "0E5C2D3A-1B2C-4D5E-8F90_A1B2C3D4E5F6",
                            "GE5C2D3A-1B2C-4D5E-8F90-A1B2C3D4E5F6", "{E5C2D3A-1B2C-4D5E-8F90-A1B2C3D4E5F}"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

}  // namespace
}  // namespace tolvane
