#pragma once

#include <QString>
#include <QStringList>

namespace tolvane::moreapps {

struct MoreAppsEntry;

// The package's own texts, in English or Spanish, chosen once per process.
namespace PackageStrings {

// The keys are the English wording, with %1, %2 where values go.
inline constexpr const char* context = "MoreApps";
inline constexpr const char* opensInAppStore = "Opens %1 in the App Store";
inline constexpr const char* opensOnMakerSite = "Opens %1 on %2";  // %2: the maker site host
inline constexpr const char* opensInBrowser = "Opens %1 in your browser";
inline constexpr const char* seeAllOn = "See all Mac apps on %1";
inline constexpr const char* directFooter = "App Store apps open in the App Store; the others open on %1.";
inline constexpr const char* storeFooter = "Each one opens in the App Store.";

QStringList supportedLanguages();  // "en", "es"

// The language part of a locale identifier ("es-419" → "es"); the identifier itself when it has
// none.
QString languageCode(const QString& identifier);

QString pickPackageLanguage(const QStringList& localizations, const QStringList& preferredLocalizations,
                            const QStringList& preferredLanguages, bool isApplicationBundle);

// The languages the program itself ships texts in.
QStringList applicationLocalizations();
// Those of `localizations` the user's languages choose, best first.
QStringList preferredLocalizations(const QStringList& localizations, const QStringList& uiLanguages);

// Chosen on first use from the program's localizations and the user's languages; never changes.
QString packageLanguage();

// The text for `key` in `language`; a key its table lacks is its own text. Values fill %1, %2…
QString text(const QString& language, const char* key, const QStringList& values = {});
inline QString text(const char* key, const QStringList& values = {}) {
    return text(packageLanguage(), key, values);
}

// What opening the entry does, by the kind of its link.
QString linkDescription(const MoreAppsEntry& entry, const QString& language);

}  // namespace PackageStrings

}  // namespace tolvane::moreapps
