#include <QMetaObject>
#include <QUrl>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "app/AppModel.h"
#include "app/Shortcuts.h"
#include "app/interfaces/DesktopServices.h"
#include "app/views/palette/CommandPalette.h"
#include "app/views/toolkit/DisplayHelpers.h"
#include "kit/base/Text.h"

namespace tolvane {

namespace {

using Kind = PaletteItem::Kind;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Every token occurs in the folded text.
bool matches(const QString& text, const std::vector<std::string>& tokens) {
    const std::string folded = Search::fold(text.toStdString());
    return std::all_of(tokens.begin(), tokens.end(),
                       [&](const std::string& token) { return folded.find(token) != std::string::npos; });
}

bool matches(const PaletteItem& item, const std::vector<std::string>& tokens) {
    return matches(item.title + u' ' + item.subtitle, tokens);
}

// Filters and sorts show only in the list sections: from the others the change lands in All
// Stations, set directly so that the new filter and sort stay.
void showInListSection(AppModel& model) {
    if (!model.section().queriesCatalog()) model.setSection(Section::browse());
}

PaletteItem command(QString id, QString title, QString subtitle, QString symbol, std::function<void()> run) {
    return PaletteItem{std::move(id), std::move(title), std::move(subtitle), std::move(symbol),
                       std::nullopt,  Kind::command,    std::move(run)};
}

PaletteItem place(QString id, QString title, QString subtitle, QString symbol, std::function<void()> run) {
    return PaletteItem{std::move(id), std::move(title), std::move(subtitle), std::move(symbol),
                       std::nullopt,  Kind::place,      std::move(run)};
}

QString shortcut(Shortcuts::Command c) {
    return Shortcuts::text(c);
}

std::vector<PaletteItem> commandList(AppModel& model) {
    AppModel* m = &model;
    using C = Shortcuts::Command;
    const auto go = [m](Section section) { return [m, section] { m->selectSection(section); }; };
    const Player::State::Kind state = model.player().state().kind;
    const bool busy = state == Player::State::Kind::playing || state == Player::State::Kind::connecting;
    const StationFilter& filter = model.filter();

    std::vector<PaletteItem> list;
    list.reserve(26);
    list.push_back(command("c-play", busy ? CommandPalette::tr("Pause") : CommandPalette::tr("Play"),
                           shortcut(C::togglePlay), busy ? "pause.fill" : "play.fill",
                           [m] { m->togglePlay(); }));
    list.push_back(command("c-next", CommandPalette::tr("Next Favorite"), shortcut(C::nextFavorite),
                           "forward.fill", [m] { m->stepFavorite(1); }));
    list.push_back(command("c-prev", CommandPalette::tr("Previous Favorite"), shortcut(C::previousFavorite),
                           "backward.fill", [m] { m->stepFavorite(-1); }));
    list.push_back(command("c-big", CommandPalette::tr("Big Now Playing"), shortcut(C::bigNowPlaying),
                           "arrow.up.left.and.arrow.down.right", [m] { m->openBigMode(); }));
    list.push_back(command("c-all", CommandPalette::tr("Go to All Stations"), shortcut(C::allStations),
                           "dot.radiowaves.left.and.right", go(Section::browse())));
    list.push_back(command("c-pop", CommandPalette::tr("Go to Popular Now"), shortcut(C::popularNow), "flame",
                           go(Section::popular())));
    list.push_back(command("c-disc", CommandPalette::tr("Go to Discover"), shortcut(C::discover),
                           "square.grid.2x2", go(Section::discover())));
    list.push_back(
        command("c-map", CommandPalette::tr("Go to Map"), shortcut(C::map), "map", go(Section::map())));
    list.push_back(command("c-fav", CommandPalette::tr("Go to Favorites"), shortcut(C::favorites), "heart",
                           go(Section::favorites())));
    list.push_back(command("c-rec", CommandPalette::tr("Go to Recents"), shortcut(C::recents), "clock",
                           go(Section::recents())));
    list.push_back(command("c-hist", CommandPalette::tr("Go to Song History"), shortcut(C::songHistory),
                           "music.note.list", go(Section::history())));

    const QString filterGroup = CommandPalette::tr("Filter");
    // Each stream filter turns its flag over and lands where the list shows it.
    const auto flagCommand = [&](QString id, bool StationFilter::*flag, QString title, QString symbol) {
        return command(std::move(id), std::move(title), filterGroup, std::move(symbol), [m, flag] {
            m->editFilter([flag](StationFilter& f) { f.*flag = !(f.*flag); });
            showInListSection(*m);
        });
    };
    list.push_back(flagCommand("c-https", &StationFilter::httpsOnly,
                               filter.httpsOnly ? CommandPalette::tr("Show All Streams (not only HTTPS)")
                                                : CommandPalette::tr("Only HTTPS Streams"),
                               "lock"));
    list.push_back(flagCommand("c-hls", &StationFilter::hlsOnly,
                               filter.hlsOnly ? CommandPalette::tr("Show All Streams (not only HLS)")
                                              : CommandPalette::tr("Only HLS Streams"),
                               "dot.radiowaves.up.forward"));
    list.push_back(
        command("c-hifi", CommandPalette::tr("Only 192 kbps and Up"), filterGroup, "waveform", [m] {
            m->editFilter([](StationFilter& f) { f.minBitrate = 192; });
            showInListSection(*m);
        }));
    list.push_back(command("c-clear", CommandPalette::tr("Clear Filters"), filterGroup, "xmark.circle", [m] {
        StationFilter cleared;
        cleared.text = m->filter().text;
        m->setFilter(std::move(cleared));
    }));
    list.push_back(command("c-save", CommandPalette::tr("Save as Smart Collection"),
                           shortcut(C::saveCollection), "sparkles.rectangle.stack",
                           [m] { m->setSheet(SheetKind::saveCollection()); }));
    list.push_back(command("c-folder", CommandPalette::tr("New Folder"), shortcut(C::newFolder),
                           "folder.badge.plus", [m] { m->setSheet(SheetKind::newFolder({})); }));
    list.push_back(command("c-refresh", CommandPalette::tr("Update Station List"),
                           shortcut(C::updateStations), "arrow.clockwise", [m] {
                               // Started on its own turn of the event loop; nobody waits for it.
                               QMetaObject::invokeMethod(
                                   m, [m] { m->refresh(); }, Qt::QueuedConnection);
                           }));

    const QString sortGroup = CommandPalette::tr("Sort");
    for (const StationSort sort : stationSortAllCases)
        list.push_back(command(QStringLiteral("c-sort-") + qs(std::string(rawValue(sort))),
                               CommandPalette::tr("Sort by %1").arg(sortTitle(sort)), sortGroup,
                               sortSymbol(sort), [m, sort] {
                                   m->setSort(sort);
                                   showInListSection(*m);
                               }));

    if (const std::optional<Station>& playing = model.player().station()) {
        if (const std::optional<QUrl> home = DesktopServices::homepageAddress(*playing)) {
            const QUrl address = *home;
            list.push_back(command("c-home", CommandPalette::tr("Open Station Website"), qs(playing->name),
                                   "globe", [m, address] {
                                       if (DesktopServices* desktop = m->desktop()) desktop->openUrl(address);
                                   }));
        }
    }
    return list;
}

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
    const QString subtitle =
        position ? tr("Favorite · %1").arg(Shortcuts::text(Shortcuts::playFavoriteKeys(*position)))
                 : tr("Favorite");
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
    const std::vector<std::string> tokens = Search::tokens(raw);
    std::vector<PaletteItem> commands = commandList(model);
    const std::vector<Favorite>& favorites = model.library().favorites;
    QVector<PaletteItem> list;

    if (tokens.empty()) {
        const size_t shown = std::min<size_t>(startFavorites, favorites.size());
        for (size_t i = 0; i < shown; ++i)
            list.push_back(favoriteItem(model, static_cast<int>(i) + 1, favorites[i].station));
        for (size_t i = 0; i < startCommands && i < commands.size(); ++i)
            list.push_back(std::move(commands[i]));
        return list;
    }

    for (PaletteItem& item : places(model))
        if (matches(item, tokens)) list.push_back(std::move(item));

    int kept = 0;
    for (const Favorite& f : favorites) {
        if (kept == matchedFavorites) break;
        const Station& s = f.station;
        if (!matches(qs(s.name + ' ' + joinedTags(s, " ", s.tags.size())), tokens)) continue;
        list.push_back(favoriteItem(model, std::nullopt, s));
        ++kept;
    }

    // The catalog's search keys were folded once when the index was built; a keystroke only
    // compares them. Leaving stations out keeps the others' order, so the excluded ones are
    // skipped here among the few rows taken rather than looked up for the whole catalog.
    std::unordered_set<std::string_view> favoriteIDs;
    for (const Favorite& f : favorites) favoriteIDs.insert(f.station.id);
    const TextSet excluded = model.library().excludedIDs();
    StationFilter filter;
    filter.text = raw;
    const StationQuery::Index& index = model.catalogIndex();
    const std::vector<uint32_t> found =
        index.run(filter, StationSort::popularity, std::nullopt, std::nullopt, {}, model.hideExplicit());
    const std::span<const Station> catalog = index.stations();
    int stations = 0;
    for (const uint32_t at : found) {
        if (stations == matchedStations) break;
        const Station& s = catalog[at];
        if (favoriteIDs.contains(s.id) || excluded.contains(s.id)) continue;
        list.push_back(stationItem(model, s));
        ++stations;
    }

    for (PaletteItem& item : commands)
        if (matches(item, tokens)) list.push_back(std::move(item));

    const std::string whole = Search::fold(raw);
    for (const TopTag& top : model.topTags()) {
        if (Search::fold(top.tag) != whole) continue;
        AppModel* m = &model;
        list.push_front(place(QStringLiteral("tag-") + qs(top.tag),
                              tr("Browse “%1” stations").arg(qs(top.tag)), tr("Genre"), "tag",
                              [m, tag = top.tag] { m->showTag(tag); }));
        break;
    }
    return list;
}

}  // namespace tolvane
