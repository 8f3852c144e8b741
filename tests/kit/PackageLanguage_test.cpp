/*
 * Checks how a language identifier is cut down to its code, and how the package's language is
 * picked from a program's localisations and a user's languages. The tests go from the bare
 * decision in pickPackageLanguage() to forUser(), which answers for the running program.
 */
#include "kit/base/PackageLanguage.h"

#include <gtest/gtest.h>

using namespace tolvane;

TEST(PackageLanguage, LanguageCodeIsTheLeadingLanguageSubtag) {
    // An identifier without a leading language subtag comes back untouched, case included: "C"
    // stays "C", while "EN-us" becomes "en".
    const std::pair<std::string, std::string> cases[] = {
        {"es-ES", "es"},
        {"en_GB", "en"},
        {"pt-BR", "pt"},
        {"es-419", "es"},
        {"de_DE.UTF-8", "de"},
        {"sr@latin", "sr"},
        {"sr_RS@latin", "sr"},
        {"ast-ES", "ast"},
        {"EN-us", "en"},
        {"419", "419"},
        {"C", "C"},
        {"x-klingon", "x-klingon"},
        {"", ""},
    };
    for (const auto& [identifier, code] : cases)
        EXPECT_EQ(PackageLanguage::languageCode(identifier), code) << identifier;
}

TEST(PackageLanguage, PickFollowsTheProgramsLocalisationsElseTheUsersLanguages) {
    struct Case {
        std::vector<std::string> localizations, preferredLocalizations, preferredLanguages;
        bool bundle;
        std::string language;
    };
    // With bundle true the user's list does not decide: a German program gives "en" even for a
    // user who also lists Spanish. With it false and nothing but "Base" shipped, that list is
    // walked in order, so "fr-FR" is passed over and "es-MX" gives "es" before "en-US" is reached.
    const Case cases[] = {
        {{"Base", "en"}, {"en"}, {"es-ES"}, true, "en"},
        {{"de"}, {"de"}, {"de-DE", "es-ES"}, true, "en"},
        {{"en", "es"}, {"es"}, {"es-MX"}, true, "es"},
        {{"en", "es-419"}, {"es-419"}, {"es-419"}, true, "es"},
        {{}, {}, {"es-ES"}, true, "en"},
        {{}, {}, {"fr-FR", "es-MX", "en-US"}, false, "es"},
        {{"Base"}, {"Base"}, {"en-US", "es"}, false, "en"},
        {{"Base"}, {}, {"de-DE", "es-ES"}, false, "es"},
        {{}, {}, {"fr", "de"}, false, "en"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackageLanguage::pickPackageLanguage(c.localizations, c.preferredLocalizations,
                                                       c.preferredLanguages, c.bundle),
                  c.language);
}

TEST(PackageLanguage, AProgramThatShipsEnglishOnlySpeaksEnglishToEveryone) {
    EXPECT_EQ(PackageLanguage::applicationLocalizations(), std::vector<std::string>{"en"});
    for (const std::vector<std::string>& user :
         {std::vector<std::string>{"es-MX", "es"}, {"sr@latin"}, {"de-DE", "es-ES"}, {}})
        EXPECT_EQ(PackageLanguage::forUser(user), "en");
    EXPECT_EQ(PackageLanguage::preferredLocalizations({"en", "es"}, {"es-MX", "en"}),
              std::vector<std::string>{"es"});
    // Without a match the first shipped localisation is used.
    EXPECT_EQ(PackageLanguage::preferredLocalizations({"de", "fr"}, {"es"}), std::vector<std::string>{"de"});
    EXPECT_TRUE(PackageLanguage::preferredLocalizations({}, {"es"}).empty());
}
