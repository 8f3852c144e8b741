/*
 * Checks a downloaded or stored feed and refuses it whole at the first broken rule; values are
 * never repaired. decode() tests the size, parses the JSON and hands the result to validate(),
 * which tests the schema, the number of entries and then each entry's fields in turn. Text and
 * link fields go through feedTextIsValid() and feedURLIsValid(), which other code can also call
 * alone. An empty optional from validate() means the feed passed.
 */
#include "applist/MoreAppsValidator.h"

#include <QStringView>
#include <QUrl>

#include <unicode/uchar.h>

#include "applist/MoreAppsHosts.h"

namespace tolvane::moreapps::MoreAppsValidator {

namespace {

// Tests UTF-16 units one by one. Empty text passes, so callers check for emptiness or exact length
// themselves.
template <typename Allowed>
bool onlyAscii(const QString& text, Allowed allowed) {
    for (const QChar c : text)
        if (!allowed(c.unicode())) return false;
    return true;
}

bool isLowerAlnum(char16_t u) {
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

bool isIdentifierChar(char16_t u) {
    return isLowerAlnum(u) || u == '-';
}

bool isBundleIdChar(char16_t u) {
    return isLowerAlnum(u) || (u >= 'A' && u <= 'Z') || u == '.' || u == '-';
}

bool isSymbolChar(char16_t u) {
    return isLowerAlnum(u) || u == '.';
}

// Whitespace for trimming: category Zs and the tab; line breaks are not included.
bool isTrimmable(char32_t scalar) {
    return scalar == '\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

// Control characters include the tab and line feed, and format characters include the zero-width
// joiner and direction overrides, so one of these anywhere refuses the text.
bool isForbiddenScalar(char32_t scalar) {
    switch (u_charType(static_cast<UChar32>(scalar))) {
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
            return true;
        default:
            return false;
    }
}

// QStringView::toUcs4 turns a lone surrogate into U+FFFD; keep it as the surrogate it is.
QList<char32_t> scalarsOf(const QString& text) {
    QList<char32_t> scalars;
    scalars.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Joins a pair into one scalar: D83D DE00 becomes 1F600. A lone D83D is appended
            // unchanged below, and isForbiddenScalar() then refuses it as a surrogate.
            scalars.append(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            scalars.append(c.unicode());
        }
    }
    return scalars;
}

// "a-1" passes and "-a" doesn't. The emptiness test has to come first because front() needs a
// character.
bool isIdentifier(const QString& id) {
    return !id.isEmpty() && graphemeCount(id) <= maxIDLength && id.front() != QLatin1Char('-') &&
           onlyAscii(id, isIdentifierChar);
}

bool hostIsAllowed(const QString& host) {
    const QString store = MoreAppsHosts::storeDomain();
    for (const QString& allowed :
         {MoreAppsHosts::makerSite(), MoreAppsHosts::makerWWW(), MoreAppsHosts::appStoreWeb(), store})
        if (!allowed.isEmpty() && host == allowed) return true;
    if (store.isEmpty()) return false;
    // The leading dot makes the match stop at a label boundary. For a store domain "s.test",
    // "a.s.test" passes, "as.test" fails, and ".s.test" fails the size test.
    const QString suffix = QLatin1Char('.') + store;
    return host.endsWith(suffix) && host.size() > suffix.size();
}

// The authority's text between "//" and the path, as written.
QStringView authorityOf(QStringView text) {
    // The result is a view into the caller's text and lives no longer than it. Text without "//"
    // gives an empty view.
    const qsizetype start = text.indexOf(QLatin1String("//"));
    if (start < 0) return {};
    const QStringView rest = text.mid(start + 2);
    const qsizetype end = rest.indexOf(QLatin1Char('/'));
    return end < 0 ? rest : rest.left(end);
}

}  // namespace

const QSet<QString>& tintNames() {
    // Apart from "blue", each name here has its own entry in tintColor(); a tint added only here
    // would be drawn in that function's fallback blue.
    static const QSet<QString> names = {
        QStringLiteral("red"),    QStringLiteral("orange"), QStringLiteral("yellow"), QStringLiteral("green"),
        QStringLiteral("mint"),   QStringLiteral("teal"),   QStringLiteral("cyan"),   QStringLiteral("blue"),
        QStringLiteral("indigo"), QStringLiteral("purple"), QStringLiteral("pink"),   QStringLiteral("brown"),
        QStringLiteral("gray"),
    };
    return names;
}

MoreAppsDecoded decode(const QByteArray& bytes, int maxApps) {
    // Comes before parsing so that an oversized body costs no JSON work; exactly maxFeedBytes is
    // still accepted.
    if (bytes.size() > maxFeedBytes) return MoreAppsError::tooLarge();
    auto feed = MoreAppsFeed::fromJSON(bytes);
    if (!feed) return MoreAppsError::notJSON();
    if (auto error = validate(*feed, maxApps)) return *error;
    return std::move(*feed);
}

std::optional<MoreAppsError> validate(const MoreAppsFeed& feed, int maxApps) {
    if (feed.schema != supportedSchema) return MoreAppsError::schema(feed.schema);
    // Zero, one and negative values all give a limit of 1, while 5 stays 5.
    const int limit = maxApps < 2 ? 1 : maxApps;
    const auto entries = feed.apps.size();
    if (entries == 0 || entries > limit) return MoreAppsError::count(static_cast<int>(entries));

    QSet<QString> seen;
    for (const MoreAppsEntry& entry : feed.apps) {
        const QString& id = entry.id;
        // The id is checked first because the later messages quote it; a bad one is cut to
        // maxIDLength before it is quoted.
        if (!isIdentifier(id))
            return MoreAppsError::invalid(QStringLiteral("id ") + graphemePrefix(id, maxIDLength));
        if (seen.contains(id)) return MoreAppsError::invalid(QStringLiteral("duplicate id ") + id);
        seen.insert(id);
        if (entry.bundleId && (entry.bundleId->isEmpty() || graphemeCount(*entry.bundleId) > 100 ||
                               !onlyAscii(*entry.bundleId, isBundleIdChar)))
            return MoreAppsError::invalid(QStringLiteral("bundleId of ") + id);
        if (!feedTextIsValid(entry.name, 40)) return MoreAppsError::invalid(QStringLiteral("name of ") + id);
        if (!feedTextIsValid(entry.detail, 120))
            return MoreAppsError::invalid(QStringLiteral("detail of ") + id);
        if (entry.symbol.isEmpty() || graphemeCount(entry.symbol) > maxIDLength ||
            !onlyAscii(entry.symbol, isSymbolChar))
            return MoreAppsError::invalid(QStringLiteral("symbol of ") + id);
        if (!tintNames().contains(entry.tint)) return MoreAppsError::invalid(QStringLiteral("tint of ") + id);
        if (!feedURLIsValid(entry.url)) return MoreAppsError::invalid(QStringLiteral("url of ") + id);
        if (!entry.localized) continue;
        for (auto it = entry.localized->cbegin(); it != entry.localized->cend(); ++it) {
            const QString& language = it.key();
            // "en" passes; "EN" and "en-GB" don't.
            if (language.size() != 2 || !onlyAscii(language, [](char16_t u) { return u >= 'a' && u <= 'z'; }))
                return MoreAppsError::invalid(QStringLiteral("language of ") + id);
            // A translation may leave out name or detail, but one that is present meets the same
            // limit as the main text.
            if (it->name && !feedTextIsValid(*it->name, 40))
                return MoreAppsError::invalid(language + QStringLiteral(" name of ") + id);
            if (it->detail && !feedTextIsValid(*it->detail, 120))
                return MoreAppsError::invalid(language + QStringLiteral(" detail of ") + id);
        }
    }
    return std::nullopt;
}

bool feedTextIsValid(const QString& text, int limit) {
    if (graphemeCount(text) > limit) return false;
    const QList<char32_t> scalars = scalarsOf(text);
    bool hasContent = false;
    for (const char32_t scalar : scalars) {
        if (isForbiddenScalar(scalar)) return false;
        if (!isTrimmable(scalar)) hasContent = true;
    }
    // Text made only of spaces ends here with hasContent false and is refused.
    return hasContent;
}

bool feedURLIsValid(const QString& text) {
    if (graphemeCount(text) > maxURLLength) return false;
    // Also lets authorityOf() stop at "/" alone, as neither "?" nor "#" can end the authority
    // after this.
    if (text.contains(QLatin1Char('?')) || text.contains(QLatin1Char('#'))) return false;
    for (const char32_t scalar : scalarsOf(text))
        if (scalar < 32 || u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE)) return false;

    if (!parsesAsURI(text)) return false;
    const QUrl url(text, QUrl::StrictMode);
    // QUrl lower-cases the scheme, so the scheme is checked as written.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0 || QStringView(text).left(colon) != QLatin1String("https")) return false;
    // The encoded form turns an international name into its ASCII "xn--" spelling, so a look-alike
    // letter can't equal an allowed host.
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty()) return false;
    // QUrl reports "https://@host" as having no user, so any "@" in the authority refuses it.
    if (authorityOf(text).contains(QLatin1Char('@'))) return false;
    // port() gives -1 only when no port is written, so even an explicit ":443" is refused.
    if (url.port() != -1 || url.hasQuery() || url.hasFragment()) return false;
    return hostIsAllowed(host);
}

}  // namespace tolvane::moreapps::MoreAppsValidator
