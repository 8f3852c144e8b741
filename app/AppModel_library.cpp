/*
 * Carries out the user's actions on stations, folders and saved collections, and sends votes and
 * removal requests. Library changes go through editLibrary as a lambda over the Library, and
 * several actions first check that there is something to change, so that an empty request makes no
 * edit. When an action deletes the folder or collection on screen, the section is changed after
 * the edit. A vote goes out through client_ and its answer comes back as a notice, while votedAt_
 * remembers when each station was last voted for.
 */
#include <QString>
#include <QUrl>

#include <algorithm>

#include "BuildConfig.h"
#include "app/AppModel.h"

namespace tolvane {

namespace {

// The text must carry the marker %1, which arg replaces with the name. Callers translate first and
// insert the name afterwards, so the translation is looked up by the fixed English sentence.
std::string withName(const QString& text, const Station& station) {
    return text.arg(QString::fromStdString(station.name)).toStdString();
}

// A mail header keeps to one line, whatever the directory's data holds.
QString oneLine(QString text) {
    // Each such character becomes one space, so a carriage return and line feed between two words
    // leave two spaces. The parameter is a copy: the caller's string keeps its line breaks.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

}  // namespace

// Each action over several stations is one edit of the library, whatever their number: every edit
// notifies every screen that reads the library.

std::optional<Uuid> AppModel::folderShown() const {
    // Empty both outside the favorites section and in favorites with no folder chosen, so callers
    // can't tell these two apart.
    return section_.kind == Section::Kind::favorites ? section_.folder : std::nullopt;
}

void AppModel::toggleFavorite(const Station& station) {
    editLibrary([&](Library& library) { library.toggleFavorite(station, folderShown(), clock().now()); });
}

void AppModel::toggleFavorite() {
    Stations stations = selectedStations();
    // The playing station stands in only when nothing is selected; with a selection, it is left
    // alone.
    if (stations.empty() && player_->station()) stations.push_back(*player_->station());
    if (stations.empty()) return;
    editLibrary([&](Library& library) { library.toggleFavorites(stations, folderShown(), clock().now()); });
}

void AppModel::addToFavorites(const Stations& stations, std::optional<Uuid> folderID) {
    if (stations.empty()) return;
    // Adding and filing share one lambda, so they form a single edit. Without a folder the work
    // ends after the add, and moveFavorites is never called with an empty folder here.
    editLibrary([&](Library& library) {
        library.addFavorites(stations, folderID, clock().now());
        if (!folderID) return;
        std::vector<std::string> ids;
        ids.reserve(stations.size());
        for (const Station& station : stations) ids.push_back(station.id);
        library.moveFavorites(ids, folderID);
    });
}

void AppModel::moveToFolder(const std::vector<std::string>& stationIDs, std::optional<Uuid> folderID) {
    if (stationIDs.empty()) return;
    editLibrary([&](Library& library) { fileInto(library, stationIDs, folderID); });
}

// Takes the library as an argument so that it can run inside an edit already under way, as
// createFolder needs. The callback gives the library the full station for an identifier, which
// stationForID looks up in the catalog, the library's own lists and the directory's hits.
void AppModel::fileInto(Library& library, const std::vector<std::string>& stationIDs,
                        std::optional<Uuid> folderID) const {
    library.fileFavorites(stationIDs, folderID, clock().now(),
                          [this](std::string_view id) { return stationForID(id); });
}

void AppModel::removeFromFavorites(const std::vector<std::string>& stationIDs) {
    // An empty list also ends here, since none_of is true for it. One favorite among the
    // identifiers is enough for the edit to go ahead with the whole list.
    if (std::none_of(stationIDs.begin(), stationIDs.end(),
                     [this](const std::string& id) { return library_.isFavorite(id); }))
        return;
    editLibrary([&](Library& library) { library.removeFavorites(stationIDs); });
}

Uuid AppModel::createFolder(const std::string& name, const std::vector<std::string>& stationIDs) {
    Uuid folder;
    // The lambda fills the local folder by reference, so the returned identifier depends on
    // editLibrary running it before returning. Creating the folder and filing the stations are one
    // edit.
    editLibrary([&](Library& library) {
        folder = library.createFolder(name);
        fileInto(library, stationIDs, folder);
    });
    return folder;
}

void AppModel::deleteFolder(const Uuid& folderID) {
    editLibrary([&](Library& library) { library.deleteFolder(folderID); });
    // With all favorites on screen section_.folder is empty and equals no identifier, so the
    // section changes only when the deleted folder itself was shown.
    if (section_.kind == Section::Kind::favorites && section_.folder == folderID)
        setSection(Section::favorites());
}

void AppModel::saveCollection(const std::string& name) {
    QString trimmed = QString::fromStdString(name).trimmed();
    if (trimmed.isEmpty()) trimmed = tr("My Collection");
    // The first match wins: a filter with both popularNow and tags gets "flame", one with tags
    // alone gets "tag", and one with neither gets "sparkles".
    const char* symbol = filter_.popularNow ? "flame" : !filter_.tags.empty() ? "tag" : "sparkles";
    SmartCollection collection(Uuid::random(), trimmed.toStdString(), filter_, sort_, symbol);
    // Copied now because the lambda below moves the collection away, and the identifier is still
    // needed for the section.
    const Uuid id = collection.id;
    editLibrary([&](Library& library) { library.collections.push_back(std::move(collection)); });
    // A plain change of section: the filter and sort on screen are the collection's own.
    setSection(Section::smartCollection(id));
}

void AppModel::updateCollection() {
    if (section_.kind != Section::Kind::collection) return;
    // Searches whichever library it is handed, because an iterator found in one library must not
    // be used in another.
    const auto find = [this](Library& library) {
        return std::find_if(library.collections.begin(), library.collections.end(),
                            [this](const SmartCollection& c) { return c.id == section_.collection; });
    };
    // The lambdas below dereference the result of find unchecked, so a collection that is no
    // longer in the library must stop here.
    if (find(library_) == library_.collections.end()) return;
    editLibrary([&](Library& library) { find(library)->filter = filter_; });
    editLibrary([&](Library& library) { find(library)->sort = sort_; });
}

void AppModel::deleteCollection(const Uuid& collectionID) {
    editLibrary([&](Library& library) {
        std::erase_if(library.collections, [&](const SmartCollection& c) { return c.id == collectionID; });
    });
    // selectSection, unlike setSection, also replaces the filter and sort, so the deleted
    // collection's settings don't carry over to browsing. Only the search text survives.
    if (section_.kind == Section::Kind::collection && section_.collection == collectionID)
        selectSection(Section::browse());
}

void AppModel::hideStation(const Station& station) {
    // A play still pending for this station is ended before the edit, and one already playing is
    // stopped after it. Other stations' playback is untouched.
    if (pendingPlay_ == station.id) endPendingPlay();
    editLibrary([&](Library& library) { library.hide(station.id); });
    if (const auto& playing = player_->station(); playing && playing->id == station.id) player_->stop();
    postNotice(withName(
        tr("%1 is hidden on this computer. The directory checks every stream on its own and marks dead "
           "ones."),
        station));
}

void AppModel::unhideStation(const Station& station) {
    editLibrary([&](Library& library) { library.unhide(station.id); });
}

bool AppModel::canVote(const Station& station) const {
    const auto it = votedAt_.find(station.id);
    // A station without an entry may be voted for. The comparison is strict, so a vote exactly
    // voteInterval old still blocks the next one.
    return it == votedAt_.end() || clock().now() - it->second > voteInterval;
}

void AppModel::vote(const Station& station) {
    if (offline_ || !canVote(station)) return;
    // Set before asking, and kept when the directory refuses: it allows one vote per interval.
    votedAt_[station.id] = clock().now();
    // The identifier and the station are captured by value, so neither callback depends on the
    // caller's reference still being alive.
    client_->run<bool>(
        this,
        [id = station.id](RadioBrowserClient& client, std::stop_token stop) { return client.vote(id, stop); },
        [this, station](DirectoryClient::Outcome<bool> outcome) {
            // An answer without a value and an answer of false both lead to the second notice;
            // only a value of true gives thanks.
            if (outcome.value && *outcome.value)
                postNotice(withName(
                    tr("Thanks! Your vote for %1 counts toward its ranking in the directory."), station));
            else
                postNotice(
                    tr("The directory didn’t take the vote. It allows one vote per station every 10 minutes.")
                        .toStdString());
        });
}

void AppModel::requestRemoval(const Station& station) {
    if (!desktop_) return;
    const QString name = QString::fromStdString(station.name);
    // Only the subject needs the single-line name. The body has line breaks of its own, so it
    // takes the name unchanged.
    const QString subject = QStringLiteral("Tolvane removal request: ") + oneLine(name);
    const QString body = QStringLiteral("Station: ") + name + QStringLiteral("\nDirectory id: ") +
                         QString::fromStdString(station.id) + QStringLiteral("\nHomepage: ") +
                         QString::fromStdString(station.homepage) +
                         QStringLiteral(
                             "\n\nPlease tell us why you'd like it removed (you can also edit or remove "
                             "the entry at ") +
                         QString::fromUtf8(build::directoryWebsiteHost) + QStringLiteral(").");
    // Every value fully encoded, so no text of the directory's can add a recipient or a header.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(QString::fromUtf8(build::removalRequestAddress));
    // Encoding keeps a value inside its field: "Rock & Roll" becomes Rock%20%26%20Roll, where a
    // bare ampersand would start a new field. StrictMode makes a malformed query an invalid URL
    // instead of repairing it, and the check below then opens nothing.
    url.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)) +
                     QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(body)),
                 QUrl::StrictMode);
    if (!url.isValid()) return;
    desktop_->openUrl(url);
}

}  // namespace tolvane
