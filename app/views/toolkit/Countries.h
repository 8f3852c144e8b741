#pragma once

#include <QLocale>
#include <QString>

// Countries as the screens show them: by the locale's name and by flag.
namespace tolvane {

// The locale's name of a region code (ISO 3166-1 alpha-2, or a three-digit UN M.49 area); else
// `fallback` when not empty; else the code itself.
QString countryName(const QString& code, const QString& fallback, const QLocale& locale = QLocale());

// The pair of regional indicator symbols of a two-character code (its flag in an emoji font);
// empty unless the code is exactly two user-perceived characters.
QString flagEmoji(const QString& code);

}  // namespace tolvane
