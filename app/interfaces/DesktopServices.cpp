#include "app/interfaces/DesktopServices.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(desktopLog, "tolvane.desktop")

namespace tolvane {

bool DesktopServices::isOpenable(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") return !url.host().isEmpty();
    if (scheme == u"mailto") return !url.path().isEmpty();
    return false;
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
