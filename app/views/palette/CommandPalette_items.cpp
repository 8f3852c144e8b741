/*
 * Builds the entries that the palette lists for a typed text. Each call to items() gathers
 * commands, places, favourites and catalog stations anew from the model. The catalog index finds
 * the stations, while the other entries are tested here, token by token, against folded text. The
 * helpers give an entry its id, its labels and a closure to run; that closure holds a plain
 * pointer to the model and copies of what else it needs, so the model must outlive the entries.
 */
#include <QCoreApplication>
#include <QUrl>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "app/AppModel.h"
#include "app/CommandTable.h"
#include "app/interfaces/DesktopServices.h"
#include "app/views/palette/CommandPalette.h"
#include "app/views/toolkit/Countries.h"
#include "app/views/toolkit/QueryTitles.h"
#include "kit/base/Text.h"

namespace tolvane {

namespace {

using Kind = PaletteItem::Kind;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Every token occurs in the folded text.
bool matches(const QString& text, const std::vector<std::string>& tokens) {
    // Only the text is folded here; the tokens are compared as given. They may occur in any order
    // and inside words, and an empty token list would match everything, which is why items() deals
    // with that case first.
    const std::string folded = Search::fold(text.toStdString());
    return std::all_of(tokens.begin(), tokens.end(),
                       [&](const std::string& token) { return folded.find(token) != std::string::npos; });
}

bool matches(const PaletteItem& item, const std::vector<std::string>& tokens) {
    // The subtitle counts too, so a word such as "Folder" finds the folders. The space keeps the
    // last word of the title from running into the first of the subtitle.
    return matches(item.title + u' ' + item.subtitle, tokens);
}

PaletteItem command(QString id, QString title, QString subtitle, QString symbol, std::function<void()> run) {
    return PaletteItem{std::move(id), std::move(title), std::move(subtitle), std::move(symbol),
                       std::nullopt,  Kind::command,    std::move(run)};
}

PaletteItem place(QString id, QString title, QString subtitle, QString symbol, std::function<void()> run) {
    return PaletteItem{std::move(id), std::move(title), std::move(subtitle), std::move(symbol),
                       std::nullopt,  Kind::place,      std::move(run)};
}

std::vector<PaletteItem> commandList(AppModel& model) {
    AppModel* m = &model;
    std::vector<PaletteItem> list;
    list.reserve(26);
    for (const CommandTable::CommandEntry& entry : CommandTable::commands()) {
        // Table entries without a palette id are not offered. The table's order is kept, and it
        // decides which commands make the start list.
        if (!entry.paletteID) continue;
        const QKeySequence keys = CommandTable::keys(entry.command);
        // Title and symbol are worked out from the model as it is now. The subtitle is the
        // shortcut if there is one, otherwise the group; since matches() reads it, a command with
        // a shortcut is found by its key text and not by its group name.
        list.push_back(
            command(QString::fromLatin1(entry.paletteID),
                    QCoreApplication::translate("tolvane::CommandPalette", entry.paletteTitleFor(model)),
                    keys.isEmpty() ? QCoreApplication::translate("tolvane::CommandPalette", entry.group)
                                   : CommandTable::text(keys),
                    QString::fromLatin1(entry.symbolFor(model)),
                    [m, run = entry.run] { run(*m, CommandTable::Origin::palette); }));
    }

    const QString sortGroup = CommandPalette::tr("Sort");
    // These follow the table's commands, so the start list reaches them only if the table yields
    // fewer than startCommands entries.
    for (const StationSort sort : stationSortAllCases)
        list.push_back(command(QStringLiteral("c-sort-") + qs(std::string(rawValue(sort))),
                               CommandPalette::tr("Sort by %1").arg(sortTitle(sort)), sortGroup,
                               sortSymbol(sort), [m, sort] {
                                   m->setSort(sort);
                                   CommandTable::showInListSection(*m);
                               }));

    if (const std::optional<Station>& playing = model.player().station()) {
        if (const std::optional<QUrl> home = DesktopServices::homepageAddress(*playing)) {
            // Copied, because another station may be playing by the time the entry is run.
            const QUrl address = *home;
            list.push_back(command("c-home", CommandPalette::tr("Open Station Website"), qs(playing->name),
                                   "globe", [m, address] {
                                       // Looked up when the entry runs; without desktop services
                                       // nothing happens.
                                       if (DesktopServices* desktop = m->desktop()) desktop->openUrl(address);
                                   }));
        }
    }
    return list;
}

// Mood boards come first, then smart collections, then folders. The prefixes "b-", "sc-" and "f-"
// keep ids of different sorts apart within the one list. The actions capture the id alone, not the
// board, collection or folder.
std::vector<PaletteItem> places(AppModel& model) {
    AppModel* m = &model;
    std::vector<PaletteItem> list;
    for (const MoodBoard& board : moodBoards()) list.push_back(CommandPalette::boardItem(model, board));
    const Library& library = model.library();
    for (const SmartCollection& c : library.collections)
        list.push_back(place(QStringLiteral("sc-") + qs(c.id.text()), qs(c.name),
                             CommandPalette::tr("Smart Collection"), qs(c.symbol),
                             [m, id = c.id] { m->selectSection(Section::smartCollection(id)); }));
    for (const FavoriteFolder& f : library.folders)
        list.push_back(place(QStringLiteral("f-") + qs(f.id.text()), qs(f.name), CommandPalette::tr("Folder"),
                             "folder", [m, id = f.id] { m->selectSection(Section::favorites(id)); }));
    return list;
}

// The tags as the favourites test reads them.
std::string joinedTags(const Station& station, const char* separator, size_t limit) {
    // The limit counts tags, not characters: four tags a, b, c, d with ", " and 3 give "a, b, c".
    // A station without tags gives an empty string.
    std::string joined;
    for (size_t i = 0; i < station.tags.size() && i < limit; ++i) {
        if (i > 0) joined += separator;
        joined += station.tags[i];
    }
    return joined;
}

}  // namespace

PaletteItem CommandPalette::boardItem(AppModel& model, const MoodBoard& board) {
    AppModel* m = &model;
    return place(QStringLiteral("b-") + qs(board.id), qs(board.title),
                 tr("Mood · %1").arg(qs(board.subtitle)), qs(board.symbol),
                 [m, id = board.id] { m->selectSection(Section::moodBoard(id)); });
}

PaletteItem CommandPalette::favoriteItem(AppModel& model, std::optional<int> position,
                                         const Station& station) {
    AppModel* m = &model;
    // The position counts from 1, as the shortcut does. Search results pass none and get the plain
    // word.
    const QString subtitle =
        position ? tr("Favorite · %1").arg(CommandTable::text(CommandTable::playFavoriteKeys(*position)))
                 : tr("Favorite");
    // The station is copied twice, for the row's picture and for the action, so the entry still
    // plays after the favourite is gone from the library.
    return PaletteItem{QStringLiteral("fav-") + qs(station.id),
                       qs(station.name),
                       subtitle,
                       QStringLiteral("heart"),
                       station,
                       Kind::station,
                       [m, station] { m->play(station); }};
}

PaletteItem CommandPalette::stationItem(AppModel& model, const Station& station) {
    AppModel* m = &model;
    // Only parts that have text are joined, so no separator is left dangling: a country with two
    // tags reads "France · jazz, blues", and a station with neither has an empty subtitle.
    QStringList parts;
    const QString country = countryName(qs(station.countryCode), qs(station.country));
    if (!country.isEmpty()) parts << country;
    const QString tags = qs(joinedTags(station, ", ", 3));
    if (!tags.isEmpty()) parts << tags;
    return PaletteItem{QStringLiteral("st-") + qs(station.id),
                       qs(station.name),
                       parts.join(QStringLiteral(" · ")),
                       QStringLiteral("dot.radiowaves.left.and.right"),
                       station,
                       Kind::station,
                       [m, station] { m->play(station); }};
}

QVector<PaletteItem> CommandPalette::items(AppModel& model, const QString& query) {
    const std::string raw = query.toStdString();
    // The raw text is kept beside the tokens, since the catalog filter and the genre comparison
    // below take it whole.
    const std::vector<std::string> tokens = Search::tokens(raw);
    std::vector<PaletteItem> commands = commandList(model);
    const std::vector<Favorite>& favorites = model.library().favorites;
    QVector<PaletteItem> list;

    if (tokens.empty()) {
        // With four favourites this shows four, at positions 1 to 4.
        const size_t shown = std::min<size_t>(startFavorites, favorites.size());
        for (size_t i = 0; i < shown; ++i)
            list.push_back(favoriteItem(model, static_cast<int>(i) + 1, favorites[i].station));
        for (size_t i = 0; i < startCommands && i < commands.size(); ++i)
            list.push_back(std::move(commands[i]));
        return list;
    }

    // Matching entries are moved out of the temporary list, which lives until the loop ends. The
    // test comes first, as a moved entry has no text left to rely on.
    for (PaletteItem& item : places(model))
        if (matches(item, tokens)) list.push_back(std::move(item));

    // Counts matches, not favourites looked at, so a late favourite still appears if fewer than
    // matchedFavorites came before it.
    int kept = 0;
    for (const Favorite& f : favorites) {
        if (kept == matchedFavorites) break;
        const Station& s = f.station;
        // Favourites are matched on their name and all their tags, although the row shows neither
        // tags nor country.
        if (!matches(qs(s.name + ' ' + joinedTags(s, " ", s.tags.size())), tokens)) continue;
        list.push_back(favoriteItem(model, std::nullopt, s));
        ++kept;
    }

    // The catalog's search keys were folded once when the index was built; a keystroke only
    // compares them. Leaving stations out keeps the others' order, so the excluded ones are
    // skipped here among the few rows taken rather than looked up for the whole catalog.
    std::unordered_set<std::string_view> favoriteIDs;
    // The set holds views into the ids of `favorites`, so the library must not change until the
    // station loop is done.
    for (const Favorite& f : favorites) favoriteIDs.insert(f.station.id);
    const TextSet excluded = model.library().excludedIDs();
    StationFilter filter;
    filter.text = raw;
    const StationQuery::Index& index = model.catalogIndex();
    // The result holds positions in index.stations(), ordered by popularity.
    const std::vector<uint32_t> found =
        index.run(filter, StationSort::popularity, std::nullopt, std::nullopt, {}, model.hideExplicit());
    const std::span<const Station> catalog = index.stations();
    int stations = 0;
    for (const uint32_t at : found) {
        if (stations == matchedStations) break;
        const Station& s = catalog[at];
        // Skipped stations do not use up one of the twelve places. A favourite that matched but
        // fell beyond the six shown above is left out here as well.
        if (favoriteIDs.contains(s.id) || excluded.contains(s.id)) continue;
        list.push_back(stationItem(model, s));
        ++stations;
    }

    // Commands come last and have no upper limit.
    for (PaletteItem& item : commands)
        if (matches(item, tokens)) list.push_back(std::move(item));

    // The genre entry needs the whole text to equal a tag once both are folded: "jazz" brings it
    // up, "jaz" does not.
    const std::string whole = Search::fold(raw);
    for (const TopTag& top : model.topTags()) {
        if (Search::fold(top.tag) != whole) continue;
        AppModel* m = &model;
        // Found last but put first, ahead of all other matches. The loop ends here, so two tags
        // that fold alike still give one entry.
        list.push_front(place(QStringLiteral("tag-") + qs(top.tag),
                              tr("Browse “%1” stations").arg(qs(top.tag)), tr("Genre"), "tag",
                              [m, tag = top.tag] { m->showTag(tag); }));
        break;
    }
    return list;
}

}  // namespace tolvane
