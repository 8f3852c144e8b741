#pragma once

#include <string>
#include <string_view>
#include <vector>

// The language in which the maker's two packages (the app list and the update banner) show their
// own texts: English or Spanish, by one rule over the program's localisations and the user's
// languages, so that both always speak the same one.
namespace tolvane::PackageLanguage {

// "en", "es"; the first is the default.
const std::vector<std::string>& supportedLanguages();

// The language part of a locale identifier ("es" of "es-419", "en" of "en_GB", "sr" of
// "sr@latin"); the identifier itself when it begins with no language code.
std::string languageCode(std::string_view identifier);

// An application that ships localisations of its own (anything but "Base"), or that is an
// application bundle, speaks the package language of its first preferred localisation ("en" when
// that is not one of the package's). Anything else takes the first of the user's languages that
// the package speaks, else "en".
std::string pickPackageLanguage(const std::vector<std::string>& localizations,
                                const std::vector<std::string>& preferredLocalizations,
                                const std::vector<std::string>& preferredLanguages, bool isApplicationBundle);

// The languages the program itself ships texts in.
std::vector<std::string> applicationLocalizations();
// Those of `localizations` that the user's languages (best first) choose: the best one only.
std::vector<std::string> preferredLocalizations(const std::vector<std::string>& localizations,
                                                const std::vector<std::string>& userLanguages);

// The packages' language for a user whose languages are `userLanguages`, best first.
std::string forUser(const std::vector<std::string>& userLanguages);

}  // namespace tolvane::PackageLanguage
