#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <variant>

#include "applist/MoreAppsFeed.h"

namespace tolvane::moreapps {

// Why a feed was refused. For diagnosis only, never shown.
struct MoreAppsError {
    enum class Kind { schema, count, invalid, tooLarge, notJSON };
    Kind kind = Kind::notJSON;
    int number = 0;   // schema: the document's value; count: its number of entries
    QString message;  // invalid: the rule and the entry

    static MoreAppsError schema(int value) { return {Kind::schema, value, {}}; }
    static MoreAppsError count(int entries) { return {Kind::count, entries, {}}; }
    static MoreAppsError invalid(QString message) { return {Kind::invalid, 0, std::move(message)}; }
    static MoreAppsError tooLarge() { return {Kind::tooLarge, 0, {}}; }
    static MoreAppsError notJSON() { return {Kind::notJSON, 0, {}}; }

    friend bool operator==(const MoreAppsError&, const MoreAppsError&) = default;
};

// A feed or why there is none.
using MoreAppsDecoded = std::variant<MoreAppsFeed, MoreAppsError>;

namespace MoreAppsValidator {

inline constexpr int supportedSchema = 1;
inline constexpr int maxIDLength = 60;
inline constexpr int maxURLLength = 200;
inline constexpr qsizetype maxFeedBytes = 262144;
const QSet<QString>& tintNames();

// Size cap, strict decoding, then validate; a document is accepted or refused whole.
MoreAppsDecoded decode(const QByteArray& bytes, int maxApps);
std::optional<MoreAppsError> validate(const MoreAppsFeed& feed, int maxApps);

bool feedTextIsValid(const QString& text, int limit);
bool feedURLIsValid(const QString& text);

}  // namespace MoreAppsValidator

}  // namespace tolvane::moreapps
