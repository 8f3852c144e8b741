/*
 * Builds the web addresses for a music search and the station directory, and recognises Apple's
 * own addresses by scheme and host.
 */
#include "app/interfaces/MusicSearch.h"

#include "BuildConfig.h"

namespace tolvane {

// Replaces any query already on `base`. The term "A & B" becomes term=A%20%26%20B, so the
// ampersand cannot start a second parameter.
QUrl withTerm(const QUrl& base, const std::string& term) {
    QUrl url = base;
    // Encoded by hand: QUrlQuery leaves "&", "+" and "#" ambiguous inside a value.
    url.setQuery(
        QStringLiteral("term=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(term))),
        QUrl::StrictMode);
    return url;
}

QUrl appleMusicSearchURL(const Song& song) {
    static const QUrl page(QStringLiteral("https://music.apple.com/search"));
    return withTerm(page, song.searchText());
}

const QUrl& directoryWebsiteURL() {
    static const QUrl url(QString::fromUtf8(build::directoryWebsiteURL));
    return url;
}

bool isAppleMusicAddress(const QUrl& url) {
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty()) return false;
    const QString host = url.host().toLower();
    // The leading dot admits subdomains but not a longer name that merely ends in the same
    // letters.
    return host == QLatin1String("apple.com") || host.endsWith(QLatin1String(".apple.com"));
}

}  // namespace tolvane
