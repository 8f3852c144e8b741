/*
 * Looks up the banner's texts and fills in their values. The English text serves as the key, so
 * English needs no table and a text without a translation falls back to its key. The process
 * language is worked out once from the system's interface languages; the choice itself is
 * delegated to PackageLanguage, with Qt strings converted on the way in and out.
 */
#include "updatebanner/BannerTexts.h"

#include <QLocale>

#include <map>
#include <string>
#include <vector>

#include "kit/base/PackageLanguage.h"

namespace updatebanner::BannerTexts {

namespace {

// Keys must match the callers' English texts character for character, including the curly
// apostrophe; a changed text on one side shows up in English without an error. Both sides of an
// entry take their values in the same order, since placeholders carry no numbers.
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

// Scans the format once and copies values straight to the output, so a "%@" inside a value is not
// replaced again. For "%@ %@ is available" with "Foo" and "2.0" it appends "Foo", then " " and
// "2.0", then the tail " is available".
QString fill(const QString& format, std::initializer_list<QString> values) {
    QString out;
    auto next = values.begin();
    qsizetype from = 0;
    for (qsizetype at = format.indexOf(QStringLiteral("%@")); at >= 0;
         at = format.indexOf(QStringLiteral("%@"), from)) {
        out += QStringView(format).mid(from, at - from);
        // With too few values the remaining placeholders stay visible as "%@"; surplus values are
        // ignored.
        out += next != values.end() ? *next++ : QStringLiteral("%@");
        // Skips the two characters of the placeholder.
        from = at + 2;
    }
    out += QStringView(format).mid(from);
    return out;
}

std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const QString& item : list) out.push_back(item.toStdString());
    return out;
}

}  // namespace

QString languageCode(const QString& identifier) {
    return QString::fromStdString(tolvane::PackageLanguage::languageCode(identifier.toStdString()));
}

QString pickPackageLanguage(const QStringList& localizations, const QStringList& preferredLocalizations,
                            const QStringList& preferredLanguages, bool isApplicationBundle) {
    return QString::fromStdString(tolvane::PackageLanguage::pickPackageLanguage(
        toStd(localizations), toStd(preferredLocalizations), toStd(preferredLanguages), isApplicationBundle));
}

QString packageLanguage() {
    // Kept for the life of the process, so a later change of the system language has no effect
    // until a restart.
    static const QString language =
        QString::fromStdString(tolvane::PackageLanguage::forUser(toStd(QLocale::system().uiLanguages())));
    return language;
}

QString textIn(const QString& language, const char* key, std::initializer_list<QString> values) {
    // The key is read as UTF-8, which the curly apostrophes in the table need.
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

// Taken from the Spanish table in its sorted order, so a text missing there is missing here too.
QStringList keys() {
    QStringList list;
    for (const auto& [key, value] : spanish()) list << key;
    return list;
}

}  // namespace updatebanner::BannerTexts
