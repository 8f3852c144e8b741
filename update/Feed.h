#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "update/AppcastItem.h"

namespace tolvane::update {

// The namespace of the feed's own elements (docs/update-feed.md).
inline constexpr const char* feedNamespace = "https://tolvane.org/xmlns/update-feed/1";
// A larger document is refused before it is parsed.
inline constexpr qsizetype maxFeedBytes = 1024 * 1024;

struct FeedParse {
    bool ok = false;
    QString error;                   // why the document was refused
    std::vector<AppcastItem> items;  // in document order; unusable items are left out
};

// Reads the update feed. A document type declaration or an entity reference refuses the
// whole document, so nothing outside it is ever loaded.
FeedParse parseFeed(const QByteArray& document);

}  // namespace tolvane::update
