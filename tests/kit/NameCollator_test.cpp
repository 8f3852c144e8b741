#include "kit/base/NameCollator.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <string>

namespace tolvane {
namespace {

// Runs with `name` as ICU's default locale, as the environment's LANG would make it.
class NameCollatorIn : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { setDefault(icu::Locale(GetParam())); }
    void TearDown() override { setDefault(saved_); }

private:
    static void setDefault(const icu::Locale& locale) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale, status);
        ASSERT_TRUE(U_SUCCESS(status));
    }
    icu::Locale saved_ = icu::Locale::getDefault();
};

TEST_P(NameCollatorIn, OrdersByLettersThenAccentsNumbersByValue) {
    // -1: the first sorts first; 0: the two tie; 1: the second sorts first.
    const std::tuple<std::string, std::string, int> cases[] = {
        {"Radio 2", "Radio 10", -1},
        {"Radio 010", "Radio 9", 1},
        {"abc", "ABC", 0},
        {"Zulu FM", "alpha FM", 1},
        {"abc", "\uFF21\uFF22\uFF23", 0},  // full-width letters
        {"Eclair", "\u00C9clair", -1},     // the accent decides only between equal letters
        {"\u00C9clair", "Ecole", -1},
        {"\u00C4rger", "bar", -1},
        {"e\u0301t\u00E9", "\u00E9t\u00E9", 0},  // one name in two normal forms
        {"", "a", -1},
    };
    NameCollator collator;
    for (const auto& [a, b, expected] : cases) {
        EXPECT_EQ(collator.less(a, b), expected < 0) << a << " < " << b;
        EXPECT_EQ(collator.less(b, a), expected > 0) << b << " < " << a;
        std::string keyA, keyB;
        collator.appendSortKey(a, keyA);
        collator.appendSortKey(b, keyB);
        EXPECT_EQ(keyA.compare(keyB) < 0, expected < 0) << a << " / " << b;
        EXPECT_EQ(keyA == keyB, expected == 0) << a << " / " << b;
    }
}

// LANG=C and C.UTF-8 give ICU "en_US_POSIX".
INSTANTIATE_TEST_SUITE_P(Locales, NameCollatorIn, ::testing::Values("en_US_POSIX", "en_US", "de_DE", "fr"));

TEST(NameCollator, KeysAppendWithoutTheirEnd) {
    NameCollator collator;
    std::string keys;
    collator.appendSortKey("abc", keys);
    const size_t one = keys.size();
    ASSERT_GT(one, 0u);
    EXPECT_EQ(keys.find('\0'), std::string::npos);
    collator.appendSortKey("ABC", keys);
    EXPECT_EQ(keys.substr(0, one), keys.substr(one));
}

}  // namespace
}  // namespace tolvane
