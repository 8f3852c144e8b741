#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace updatebanner {

// The package's own English and Spanish texts. The language is chosen once per process, at
// the first text, by the packages' common rule.
namespace BannerTexts {

// The rule: an application that ships localisations of its own gets the package language of
// its first preferred localisation; otherwise the first of the user's languages that the
// package speaks; "en" when nothing fits.
QString pickPackageLanguage(const QStringList& localizations, const QStringList& preferredLocalizations,
                            const QStringList& preferredLanguages, bool isApplicationBundle);
// The language part of a locale identifier ("es" of "es-ES", "en" of "en_GB").
QString languageCode(const QString& identifier);
// The language of this process, chosen on first use.
QString packageLanguage();

// The text of `key` in `language` with each "%@" replaced by the next value, left to right;
// inserted values are never read as placeholders themselves.
QString text(const char* key, std::initializer_list<QString> values = {});
QString textIn(const QString& language, const char* key, std::initializer_list<QString> values = {});
// Every key, for tests that check that each has its Spanish text.
QStringList keys();

}  // namespace BannerTexts

}  // namespace updatebanner
