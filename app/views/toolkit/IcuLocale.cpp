/*
 * Carries strings and locales between Qt and ICU.
 */
#include "app/views/toolkit/IcuLocale.h"

namespace tolvane::icu_locale {

QString fromICU(const icu::UnicodeString& s) {
    // Both sides hold UTF-16. The length is passed because ICU's buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

QString languageTag(const QLocale& locale) {
    // The C locale names no real language, so it gets a fixed tag. Others are built by parts:
    // Serbian in Latin script for Serbia gives "sr-Latn-RS".
    if (locale.language() == QLocale::C) return QStringLiteral("en-US");
    QString tag = QLocale::languageToCode(locale.language());
    if (locale.script() != QLocale::AnyScript) tag += u'-' + QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        tag += u'-' + QLocale::territoryToCode(locale.territory());
    return tag;
}

icu::Locale fromTag(const QString& tag) {
    // ICU calls do nothing when handed a status that already holds a failure, so it must start at
    // zero.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    return U_SUCCESS(status) ? locale : icu::Locale::getRoot();
}

}  // namespace tolvane::icu_locale
