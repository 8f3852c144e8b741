#include "updatebanner/BannerTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <map>
#include <mutex>

namespace updatebanner::BannerTexts {

namespace {

const QStringList supportedLanguages = {QStringLiteral("en"), QStringLiteral("es")};

const std::map<QString, QString>& spanish() {
    static const std::map<QString, QString> table = {
        {QStringLiteral("%@ %@ is available. The update bar is at the top of the window."),
         QStringLiteral(
             "%@ %@ está disponible. La barra de actualización está en la parte superior de la ventana.")},
        {QStringLiteral("%@ %@ is available"), QStringLiteral("%@ %@ está disponible")},
        {QStringLiteral("You have version %@."), QStringLiteral("Tienes la versión %@.")},
        {QStringLiteral("Version %@"), QStringLiteral("Versión %@")},
        {QStringLiteral("Update available"), QStringLiteral("Actualización disponible")},
        {QStringLiteral("What’s New"), QStringLiteral("Novedades")},
        {QStringLiteral("Skip This Version"), QStringLiteral("Omitir esta versión")},
        {QStringLiteral("Later"), QStringLiteral("Más tarde")},
        {QStringLiteral("Install"), QStringLiteral("Instalar")},
        {QStringLiteral("Restart to Update"), QStringLiteral("Reiniciar para actualizar")},
        {QStringLiteral("Shows what changed in version %@."),
         QStringLiteral("Muestra qué cambió en la versión %@.")},
        {QStringLiteral("Won’t offer version %@ again. Later versions still show here."),
         QStringLiteral(
             "No volverá a ofrecer la versión %@. Las versiones posteriores seguirán apareciendo aquí.")},
        {QStringLiteral("Hides this until the next check."),
         QStringLiteral("Oculta esto hasta la próxima comprobación.")},
        {QStringLiteral("Downloads the update, then restarts %@."),
         QStringLiteral("Descarga la actualización y luego reinicia %@.")},
        {QStringLiteral("What’s New in %@ %@"), QStringLiteral("Novedades de %@ %@")},
        {QStringLiteral("Open Release Notes"), QStringLiteral("Abrir notas de la versión")},
        {QStringLiteral("Close"), QStringLiteral("Cerrar")},
    };
    return table;
}

QString fill(const QString& format, std::initializer_list<QString> values) {
    QString out;
    auto next = values.begin();
    qsizetype from = 0;
    for (qsizetype at = format.indexOf(QStringLiteral("%@")); at >= 0;
         at = format.indexOf(QStringLiteral("%@"), from)) {
        out += QStringView(format).mid(from, at - from);
        out += next != values.end() ? *next++ : QStringLiteral("%@");
        from = at + 2;
    }
    out += QStringView(format).mid(from);
    return out;
}

// The localisations this program ships for its own texts: the translations folder beside the
// resources holds one tolvane_<lang>.qm per language; English is built in.
QStringList applicationLocalizations() {
    QStringList found = {QStringLiteral("en")};
    const QDir folder(QCoreApplication::applicationDirPath() +
                      QStringLiteral("/../share/tolvane/translations"));
    for (const QString& file : folder.entryList({QStringLiteral("tolvane_*.qm")}, QDir::Files)) {
        const QString language = file.mid(8, file.size() - 11);
        if (!found.contains(language)) found << language;
    }
    return found;
}

// What the system would choose for the application: the user's first language that the
// application has, else its development language.
QStringList preferredLocalizations(const QStringList& localizations, const QStringList& languages) {
    for (const QString& language : languages) {
        const QString code = languageCode(language);
        if (localizations.contains(code)) return {code};
    }
    return {QStringLiteral("en")};
}

}  // namespace

QString languageCode(const QString& identifier) {
    const QString normalised = QString(identifier).replace(u'-', u'_');
    const qsizetype end = normalised.indexOf(u'_');
    const QString code = end < 0 ? normalised : normalised.left(end);
    return code.isEmpty() ? identifier : code;
}

QString pickPackageLanguage(const QStringList& localizations, const QStringList& preferredLocalizations,
                            const QStringList& preferredLanguages, bool isApplicationBundle) {
    const bool hasOwn = std::any_of(localizations.begin(), localizations.end(),
                                    [](const QString& l) { return l != u"Base"; });
    if (hasOwn || isApplicationBundle) {
        if (preferredLocalizations.isEmpty()) return QStringLiteral("en");
        const QString code = languageCode(preferredLocalizations.first());
        return supportedLanguages.contains(code) ? code : QStringLiteral("en");
    }
    for (const QString& language : preferredLanguages) {
        const QString code = languageCode(language);
        if (supportedLanguages.contains(code)) return code;
    }
    return QStringLiteral("en");
}

QString packageLanguage() {
    static std::once_flag once;
    static QString language;
    std::call_once(once, [] {
        const QStringList languages = QLocale::system().uiLanguages();
        const QStringList localizations = applicationLocalizations();
        language = pickPackageLanguage(localizations, preferredLocalizations(localizations, languages),
                                       languages, false);
    });
    return language;
}

QString textIn(const QString& language, const char* key, std::initializer_list<QString> values) {
    const QString english = QString::fromUtf8(key);
    if (language == u"es") {
        const auto found = spanish().find(english);
        if (found != spanish().end()) return fill(found->second, values);
    }
    return fill(english, values);
}

QString text(const char* key, std::initializer_list<QString> values) {
    return textIn(packageLanguage(), key, values);
}

QStringList keys() {
    QStringList list;
    for (const auto& [key, value] : spanish()) list << key;
    return list;
}

}  // namespace updatebanner::BannerTexts
