#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace tolvane::moreapps {

struct MoreAppsEntry {
    struct Localized {
        std::optional<QString> name;
        std::optional<QString> detail;
        friend bool operator==(const Localized& a, const Localized& b);
    };

    QString id;
    QString name;
    QString detail;
    QString symbol;
    QString tint;
    QString url;
    std::optional<QString> bundleId;
    std::optional<QMap<QString, Localized>> localized;

    QString localizedName(const QString& language) const;
    QString localizedDetail(const QString& language) const;

    bool isAppStoreLink() const;
    bool isMakerSiteLink() const;
    // The address to open, as text: links to the maker's site carry the tag when it is a valid
    // one (in place of any query); every other link comes back exactly as written. Absent when
    // `url` is not a URI.
    std::optional<QString> linkWithSource(const QString& tag) const;

    // Strings compare by canonical equivalence.
    friend bool operator==(const MoreAppsEntry& a, const MoreAppsEntry& b);
};

struct MoreAppsFeed {
    int schema = 0;
    QList<MoreAppsEntry> apps;

    // Strict: types are checked, never coerced. No value for anything that is not a feed.
    static std::optional<MoreAppsFeed> fromJSON(const QByteArray& bytes);

    friend bool operator==(const MoreAppsFeed& a, const MoreAppsFeed& b) = default;
};

bool isValidSourceTag(const QString& tag);

// Whether `text` is a URI as RFC 3986 writes one: printable ASCII only, "%" only before two hex
// digits, brackets only around an address in the authority, and a structure QUrl accepts strictly.
bool parsesAsURI(const QString& text);

// Number of user-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(const QString& text);
// The first `count` user-perceived characters of `text`.
QString graphemePrefix(const QString& text, qsizetype count);

}  // namespace tolvane::moreapps
