#pragma once

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

#include "kit/metadata/Song.h"

namespace tolvane {

// Finds a heard song in the Apple Music catalog (a web search on the desktop; a fake in tests).
class MusicSearch {
public:
    using Answer = std::function<void(std::optional<QUrl>)>;
    virtual ~MusicSearch() = default;
    // `answer` runs once on the main thread while `receiver` exists: the song's catalog page, or
    // none on every failure.
    virtual void find(const Song& song, QObject* receiver, Answer answer) = 0;
};

// The Apple Music web search page for the song; always an address.
QUrl appleMusicSearchURL(const Song& song);
// The station directory's public web site.
const QUrl& directoryWebsiteURL();
// Only an https address on apple.com or below it may be opened from a search answer.
bool isAppleMusicAddress(const QUrl& url);
// `base` with its query replaced by "term", the whole text percent-encoded as one value.
QUrl withTerm(const QUrl& base, const std::string& term);

}  // namespace tolvane
