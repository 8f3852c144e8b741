/*
 * Turns feed bytes into entries and answers questions about their links. fromJSON reads the schema
 * and the apps array, then passes each element through readEntry, which calls readLocalized for
 * translations; a nullopt at any depth travels up and refuses the whole document. The link methods
 * first have parsesAsURI accept the text, then compare the lower-cased host with the names from
 * MoreAppsHosts. Equality rests on sameText at every level. The grapheme helpers at the end
 * measure text by what a reader sees as characters, and nothing here keeps state between calls.
 */
#include "applist/MoreAppsFeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

#include "applist/MoreAppsHosts.h"

namespace tolvane::moreapps {

namespace {

// The exact comparison comes first, so normalizing is paid for only when the strings differ. "e"
// followed by U+0301 equals the single character U+00E9.
bool sameText(const QString& a, const QString& b) {
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// Absent equals only absent: a missing value and an empty string are different.
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Both sides hold a value or neither does by now, so testing one of them is enough before
    // dereferencing both.
    return !a || sameText(*a, *b);
}

// A required string member: present, a JSON string. Anything else fails the document.
bool readString(const QJsonObject& object, const char* key, QString& out) {
    // A missing key gives an undefined value, which is not a string, so one test covers both
    // absence and a wrong type.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) return false;
    out = value.toString();
    return true;
}

// An optional string member: absent and null both mean absent; any other type fails.
bool readOptionalString(const QJsonObject& object, const char* key, std::optional<QString>& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString()) return false;
    out = value.toString();
    return true;
}

// No value means malformed, not empty: "{}" gives a Localized with both members absent, while
// {"name": 3} fails.
std::optional<MoreAppsEntry::Localized> readLocalized(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    MoreAppsEntry::Localized localized;
    if (!readOptionalString(object, "name", localized.name)) return std::nullopt;
    if (!readOptionalString(object, "detail", localized.detail)) return std::nullopt;
    return localized;
}

std::optional<MoreAppsEntry> readEntry(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    MoreAppsEntry entry;
    // The first member that is missing or has the wrong type ends the reading. Unknown members are
    // ignored, so a feed may gain new ones without being refused here.
    if (!readString(object, "id", entry.id) || !readString(object, "name", entry.name) ||
        !readString(object, "detail", entry.detail) || !readString(object, "symbol", entry.symbol) ||
        !readString(object, "tint", entry.tint) || !readString(object, "url", entry.url) ||
        !readOptionalString(object, "bundleId", entry.bundleId))
        return std::nullopt;

    // Absent and null leave the entry without a map, while "{}" gives it an empty one. The lookups
    // treat the two alike, but operator== tells them apart.
    const QJsonValue localized = object.value(QLatin1String("localized"));
    if (localized.isObject()) {
        QMap<QString, MoreAppsEntry::Localized> map;
        const QJsonObject members = localized.toObject();
        for (auto it = members.begin(); it != members.end(); ++it) {
            const auto one = readLocalized(it.value());
            if (!one) return std::nullopt;
            map.insert(it.key(), *one);
        }
        entry.localized = std::move(map);
    } else if (!localized.isUndefined() && !localized.isNull()) {
        return std::nullopt;
    }
    return entry;
}

// JSON numbers arrive as doubles, so whole numbers have to be picked out: 2 and 2.0 both give 2,
// while 2.5 and the string "2" give no value.
std::optional<int> readSchema(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number) return std::nullopt;
    // The range has to be checked before the cast, because converting a double that does not fit
    // an int is undefined behaviour.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

// The host as the link functions compare it: lower case, or empty when the text has none.
QString lowerHost(const QString& url) {
    // The same gate as in linkWithSource, so text that is refused as a URI has no host and cannot
    // match any setting.
    if (!parsesAsURI(url)) return {};
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.host(QUrl::FullyEncoded).toLower();
}

// Both emptiness tests are needed: without them an address that has no host would equal a setting
// left blank.
bool isHost(const QString& host, const QString& setting) {
    return !host.isEmpty() && !setting.isEmpty() && host == setting;
}

}  // namespace

bool operator==(const MoreAppsEntry::Localized& a, const MoreAppsEntry::Localized& b) {
    return sameText(a.name, b.name) && sameText(a.detail, b.detail);
}

bool operator==(const MoreAppsEntry& a, const MoreAppsEntry& b) {
    if (!sameText(a.id, b.id) || !sameText(a.name, b.name) || !sameText(a.detail, b.detail) ||
        !sameText(a.symbol, b.symbol) || !sameText(a.tint, b.tint) || !sameText(a.url, b.url) ||
        !sameText(a.bundleId, b.bundleId))
        return false;
    if (a.localized.has_value() != b.localized.has_value()) return false;
    if (!a.localized) return true;
    // With equal sizes established, it is enough to look for a partner in b for each member of a.
    if (a.localized->size() != b.localized->size()) return false;
    // Keys compare by canonical equivalence too, so match them that way rather than exactly.
    for (auto it = a.localized->begin(); it != a.localized->end(); ++it) {
        bool matched = false;
        for (auto other = b.localized->begin(); other != b.localized->end() && !matched; ++other)
            matched = sameText(it.key(), other.key()) && it.value() == other.value();
        if (!matched) return false;
    }
    return true;
}

// The language must match a key exactly: "pt-BR" does not find "pt". No map, no such key or a
// translation without a name all lead to the plain name, but an empty translated name is returned
// as it is.
QString MoreAppsEntry::localizedName(const QString& language) const {
    if (localized && !localized->isEmpty()) {
        const auto it = localized->constFind(language);
        if (it != localized->cend() && it->name) return *it->name;
    }
    return name;
}

// Falls back independently of localizedName, so a language that translates just the name shows
// that name beside the untranslated detail.
QString MoreAppsEntry::localizedDetail(const QString& language) const {
    if (localized && !localized->isEmpty()) {
        const auto it = localized->constFind(language);
        if (it != localized->cend() && it->detail) return *it->detail;
    }
    return detail;
}

// The whole host has to match; a subdomain of the configured host does not count.
bool MoreAppsEntry::isAppStoreLink() const {
    return isHost(lowerHost(url), MoreAppsHosts::appStoreWeb());
}

bool MoreAppsEntry::isMakerSiteLink() const {
    const QString host = lowerHost(url);
    return isHost(host, MoreAppsHosts::makerSite()) || isHost(host, MoreAppsHosts::makerWWW());
}

std::optional<QString> MoreAppsEntry::linkWithSource(const QString& tag) const {
    if (!parsesAsURI(url)) return std::nullopt;
    // The tag check has to precede the joining below, which puts the tag into the address without
    // escaping it.
    if (!isMakerSiteLink() || !isValidSourceTag(tag)) return url;
    const qsizetype hash = url.indexOf(u'#');
    const QString fragment = hash < 0 ? QString() : url.mid(hash);
    const QString beforeFragment = hash < 0 ? url : url.left(hash);
    const qsizetype question = beforeFragment.indexOf(u'?');
    return (question < 0 ? beforeFragment : beforeFragment.left(question)) + QStringLiteral("?utm_source=") +
           tag + QStringLiteral("&utm_medium=mac-app&utm_campaign=more-apps") + fragment;
}

std::optional<MoreAppsFeed> MoreAppsFeed::fromJSON(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject top = document.object();

    const auto schema = readSchema(top.value(QLatin1String("schema")));
    if (!schema) return std::nullopt;
    const QJsonValue apps = top.value(QLatin1String("apps"));
    if (!apps.isArray()) return std::nullopt;

    MoreAppsFeed feed;
    // The number is stored without being judged; any value that fits an int gets through here.
    feed.schema = *schema;
    const QJsonArray array = apps.toArray();
    feed.apps.reserve(array.size());
    for (const QJsonValue& value : array) {
        auto entry = readEntry(value);
        if (!entry) return std::nullopt;
        feed.apps.append(std::move(*entry));
    }
    return feed;
}

bool parsesAsURI(const QString& text) {
    // The authority runs from "//" after the scheme to the next "/", "?" or "#".
    const qsizetype colon = text.indexOf(u':');
    // With both bounds at -1 no index lies between them, so text without an authority may not
    // contain brackets at all.
    qsizetype authorityBegin = -1;
    qsizetype authorityEnd = -1;
    if (colon > 0 && QStringView(text).mid(colon + 1).startsWith(u"//")) {
        authorityBegin = colon + 3;
        authorityEnd = authorityBegin;
        while (authorityEnd < text.size() && text[authorityEnd] != u'/' && text[authorityEnd] != u'?' &&
               text[authorityEnd] != u'#')
            ++authorityEnd;
    }
    static const QString allowed = QStringLiteral("-._~:/?#@!$&'()*+,;=");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
            allowed.contains(QChar(c)))
            continue;
        if (c == u'%') {
            const auto hex = [](QChar h) {
                return (h >= u'0' && h <= u'9') || (h >= u'a' && h <= u'f') || (h >= u'A' && h <= u'F');
            };
            // Both digits must exist before they are read: "%4" at the end of the text is refused.
            // The digits themselves are then passed by the loop as ordinary characters.
            if (i + 2 >= text.size() || !hex(text[i + 1]) || !hex(text[i + 2])) return false;
            continue;
        }
        if ((c == u'[' || c == u']') && i >= authorityBegin && i < authorityEnd) continue;
        return false;
    }
    // Empty text gets through the loop untouched and is refused here, since an empty QUrl is not
    // valid.
    return QUrl(text, QUrl::StrictMode).isValid();
}

// Accepts 1 to 60 characters from a-z, 0-9 and "-", not starting with "-": "more-apps" passes,
// "-x" and "Mac" do not. None of these characters needs escaping in a query, which the link
// builders rely on. The emptiness test must stay first, because front() requires a character.
bool isValidSourceTag(const QString& tag) {
    if (tag.isEmpty() || tag.front() == QLatin1Char('-') || graphemeCount(tag) > 60) return false;
    for (const QChar c : tag) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-')) return false;
    }
    return true;
}

// The finder starts at 0 and each step lands on the end of one cluster, so steps equal clusters.
// "e" with U+0301 counts as 1 although its size is 2; empty text gives 0.
qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

// Cuts at a cluster boundary, so neither a surrogate pair nor a combining mark is split off. A
// count beyond the end returns the whole text, and zero or less returns none.
QString graphemePrefix(const QString& text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) break;
        end = next;
    }
    return text.left(end);
}

}  // namespace tolvane::moreapps
