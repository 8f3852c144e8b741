/*
 * Chooses English or Spanish by cutting locale identifiers down to bare language codes and looking
 * those up in a fixed list. forUser first narrows the program's localisations to one using the
 * user's languages, then pickPackageLanguage turns that one into a supported code. Whatever
 * matches nothing falls back to English, so the choice is never empty.
 */
#include "kit/base/PackageLanguage.h"

#include <algorithm>

namespace tolvane::PackageLanguage {

namespace {

const std::string english = "en";

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

const std::vector<std::string>& supportedLanguages() {
    static const std::vector<std::string> languages = {"en", "es"};
    return languages;
}

std::string languageCode(std::string_view identifier) {
    // Without a separator this is npos, and substr then takes the whole identifier.
    const std::size_t end = identifier.find_first_of("-_@.");
    const std::string_view language = identifier.substr(0, end);
    // A language subtag is two or three letters; anything else is no language code.
    if (language.size() < 2 || language.size() > 3 ||
        !std::all_of(language.begin(), language.end(), isAsciiLetter))
        return std::string(identifier);
    std::string code(language);
    // Lowercases ASCII only, whatever the C locale, so "ES-mx" gives "es" and matches the
    // lowercase list.
    std::transform(code.begin(), code.end(), code.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return code;
}

std::string pickPackageLanguage(const std::vector<std::string>& localizations,
                                const std::vector<std::string>& preferredLocalizations,
                                const std::vector<std::string>& preferredLanguages,
                                bool isApplicationBundle) {
    // "Base" alone, or an empty list, does not count as localised.
    const bool localized = std::any_of(localizations.begin(), localizations.end(),
                                       [](const std::string& l) { return l != "Base"; });
    if (localized || isApplicationBundle) {
        if (preferredLocalizations.empty()) return english;
        const std::string code = languageCode(preferredLocalizations.front());
        // Only the first localisation counts: "fr" gives "en" even if "es" follows it.
        return contains(supportedLanguages(), code) ? code : english;
    }
    for (const std::string& language : preferredLanguages) {
        const std::string code = languageCode(language);
        if (contains(supportedLanguages(), code)) return code;
    }
    return english;
}

std::vector<std::string> applicationLocalizations() {
    return {english};
}

std::vector<std::string> preferredLocalizations(const std::vector<std::string>& localizations,
                                                const std::vector<std::string>& userLanguages) {
    // The user's order outranks exactness: with "es" and "pt-BR" shipped, a user of "es-MX", then
    // "pt-BR" gets "es".
    for (const std::string& language : userLanguages) {
        if (contains(localizations, language)) return {language};
        const std::string code = languageCode(language);
        if (contains(localizations, code)) return {code};
    }
    if (contains(localizations, english)) return {english};
    // An empty result is allowed; pickPackageLanguage reads it as English.
    return localizations.empty() ? std::vector<std::string>{}
                                 : std::vector<std::string>{localizations.front()};
}

std::string forUser(const std::vector<std::string>& userLanguages) {
    const std::vector<std::string> localizations = applicationLocalizations();
    // As a bundle, the program's own localisations decide: with only "en" shipped, a user of
    // "es-MX" gets "en".
    return pickPackageLanguage(localizations, preferredLocalizations(localizations, userLanguages),
                               userLanguages, true);
}

}  // namespace tolvane::PackageLanguage
