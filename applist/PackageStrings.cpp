/*
 * Supplies the list's texts in a chosen language and hands the choice of language to the kit. The
 * kit works on standard strings, so the language functions convert their lists on the way in and
 * out. Text look-up goes through a cache of translation tables that are never installed in the
 * application, and falls back to the key, which is the English wording. Link descriptions are
 * built on that look-up.
 */
#include "applist/PackageStrings.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <mutex>

#include "applist/MoreAppsFeed.h"
#include "applist/MoreAppsHosts.h"
#include "kit/base/PackageLanguage.h"

namespace tolvane::moreapps::PackageStrings {

namespace {

std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const QString& item : list) out.push_back(item.toStdString());
    return out;
}

QStringList fromStd(const std::vector<std::string>& list) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (const std::string& item : list) out << QString::fromStdString(item);
    return out;
}

// The table of a language, or none when the package carries none for it. Kept private to the
// package, so the program's own translations never see these keys.
const QTranslator* tableFor(const QString& language) {
    // The lock covers both the look-up and the insertion, so two threads cannot load the same
    // table twice. Entries are never removed, which keeps the returned pointer valid after the
    // lock is released.
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<QTranslator>> tables;
    std::lock_guard lock(mutex);
    auto it = tables.find(language);
    if (it == tables.end()) {
        auto translator = std::make_shared<QTranslator>();
        const QString path = QStringLiteral(":/applist/i18n/applist_") + language + QStringLiteral(".qm");
        // QTranslator::load tries shortened file names when the exact one is absent, so the
        // existence check comes first. A failure is stored as null, so a language without a table
        // is looked for only once.
        if (!QFile::exists(path) || !translator->load(path)) translator.reset();
        it = tables.insert(language, translator);
    }
    return it->get();
}

}  // namespace

QStringList supportedLanguages() {
    return fromStd(PackageLanguage::supportedLanguages());
}

QString languageCode(const QString& identifier) {
    return QString::fromStdString(PackageLanguage::languageCode(identifier.toStdString()));
}

QString pickPackageLanguage(const QStringList& localizations, const QStringList& preferredLocalizations,
                            const QStringList& preferredLanguages, bool isApplicationBundle) {
    return QString::fromStdString(PackageLanguage::pickPackageLanguage(
        toStd(localizations), toStd(preferredLocalizations), toStd(preferredLanguages), isApplicationBundle));
}

QStringList applicationLocalizations() {
    return fromStd(PackageLanguage::applicationLocalizations());
}

QStringList preferredLocalizations(const QStringList& localizations, const QStringList& uiLanguages) {
    return fromStd(PackageLanguage::preferredLocalizations(toStd(localizations), toStd(uiLanguages)));
}

QString packageLanguage() {
    // A change of the system's languages while the program runs has no effect, so texts fetched at
    // different times stay in one language.
    static const QString language =
        QString::fromStdString(PackageLanguage::forUser(toStd(QLocale::system().uiLanguages())));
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
            // With the values "A %2" and "site", "Opens %1 on %2" becomes "Opens A %2 on site".
            // Values after the second are not used.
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
