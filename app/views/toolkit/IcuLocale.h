#pragma once

#include <QLocale>
#include <QString>

#include <unicode/locid.h>
#include <unicode/unistr.h>

// What the helpers that ask ICU for a locale's words share.
namespace tolvane::icu_locale {

QString fromICU(const icu::UnicodeString& s);

// A BCP 47 tag for ICU, keeping the script (QLocale::name() drops it).
QString languageTag(const QLocale& locale);

// The ICU locale of a tag from languageTag(); the root locale when ICU cannot read it.
icu::Locale fromTag(const QString& tag);

}  // namespace tolvane::icu_locale
