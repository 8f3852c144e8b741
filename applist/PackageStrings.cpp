#include "applist/PackageStrings.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <memory>
#include <mutex>

#include "applist/MoreAppsFeed.h"
#include "applist/MoreAppsHosts.h"

namespace tolvane::moreapps::PackageStrings {

namespace {

const QString english = QStringLiteral("en");

// The table of a language, or none when the package carries none for it. Kept private to the
// package, so the program's own translations never see these keys.
const QTranslator* tableFor(const QString& language) {
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<QTranslator>> tables;
    std::lock_guard lock(mutex);
    auto it = tables.find(language);
    if (it == tables.end()) {
        auto translator = std::make_shared<QTranslator>();
        const QString path = QStringLiteral(":/applist/i18n/applist_") + language + QStringLiteral(".qm");
        if (!QFile::exists(path) || !translator->load(path)) translator.reset();
        it = tables.insert(language, translator);
    }
    return it->get();
}

}  // namespace

QStringList supportedLanguages() {
    return {QStringLiteral("en"), QStringLiteral("es")};
}

QString languageCode(const QString& identifier) {
    qsizetype end = 0;
    while (end < identifier.size()) {
        const QChar c = identifier.at(end);
        if (c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('.'))
            break;
        ++end;
    }
    const QString language = identifier.left(end);
    // A language subtag is two or three letters; anything else is no language code.
    const bool letters = std::all_of(language.begin(), language.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
    if (language.size() < 2 || language.size() > 3 || !letters) return identifier;
    return language.toLower();
}

QString pickPackageLanguage(const QStringList& localizations, const QStringList& preferredLocalizations,
                            const QStringList& preferredLanguages, bool isApplicationBundle) {
    const QStringList supported = supportedLanguages();
    const bool localized = std::any_of(localizations.begin(), localizations.end(),
                                       [](const QString& l) { return l != QLatin1String("Base"); });
    if (localized || isApplicationBundle) {
        if (preferredLocalizations.isEmpty()) return english;
        const QString code = languageCode(preferredLocalizations.first());
        return supported.contains(code) ? code : english;
    }
    for (const QString& language : preferredLanguages) {
        const QString code = languageCode(language);
        if (supported.contains(code)) return code;
    }
    return english;
}

QStringList applicationLocalizations() {
    return {english};
}

QStringList preferredLocalizations(const QStringList& localizations, const QStringList& uiLanguages) {
    for (const QString& language : uiLanguages) {
        if (localizations.contains(language)) return {language};
        const QString code = languageCode(language);
        if (localizations.contains(code)) return {code};
    }
    if (localizations.contains(english)) return {english};
    return localizations.isEmpty() ? QStringList() : QStringList{localizations.first()};
}

QString packageLanguage() {
    static const QString language = [] {
        const QStringList localizations = applicationLocalizations();
        const QStringList uiLanguages = QLocale::system().uiLanguages();
        return pickPackageLanguage(localizations, preferredLocalizations(localizations, uiLanguages),
                                   uiLanguages, true);
    }();
    return language;
}

QString text(const QString& language, const char* key, const QStringList& values) {
    QString result;
    if (const QTranslator* table = tableFor(language)) result = table->translate(context, key);
    if (result.isEmpty()) result = QString::fromUtf8(key);
    // All values at once, so a value that itself holds "%1" is never filled in again.
    switch (values.size()) {
        case 0:
            return result;
        case 1:
            return result.arg(values.at(0));
        default:
            return result.arg(values.at(0), values.at(1));
    }
}

QString linkDescription(const MoreAppsEntry& entry, const QString& language) {
    const QString name = entry.localizedName(language);
    if (entry.isAppStoreLink()) return text(language, opensInAppStore, {name});
    if (entry.isMakerSiteLink()) return text(language, opensOnMakerSite, {name, MoreAppsHosts::makerSite()});
    return text(language, opensInBrowser, {name});
}

}  // namespace tolvane::moreapps::PackageStrings
