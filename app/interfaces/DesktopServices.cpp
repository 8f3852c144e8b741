/*
 * Decides which addresses are handed to the desktop and passes only those to openCheckedUrl, which
 * the platform implements. homepageAddress and openUrl share the test in isOpenable, so an address
 * the first returns is one the second accepts.
 */
#include "app/interfaces/DesktopServices.h"

#include <QLoggingCategory>

#include "kit/station/Station.h"

Q_LOGGING_CATEGORY(desktopLog, "tolvane.desktop")

namespace tolvane {

bool DesktopServices::isOpenable(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") return !url.host().isEmpty();
    // A mailto address has no host; its recipient stands in the path, so that is what must not be
    // empty.
    if (scheme == u"mailto") return !url.path().isEmpty();
    return false;
}

std::optional<QUrl> DesktopServices::homepageAddress(const Station& station) {
    const std::optional<Url> homepage = station.homepageURL();
    if (!homepage) return std::nullopt;
    QUrl address(QString::fromStdString(homepage->text), QUrl::TolerantMode);
    if (!isOpenable(address)) return std::nullopt;
    return address;
}

bool DesktopServices::openUrl(const QUrl& url) {
    if (!isOpenable(url)) {
        // The scheme alone: the rest of a refused address may be anything.
        qCWarning(desktopLog).noquote()
            << "refused to open an address with the scheme"
            << (url.scheme().isEmpty() ? QStringLiteral("(none)") : url.scheme().left(32));
        return false;
    }
    return openCheckedUrl(url);
}

}  // namespace tolvane
