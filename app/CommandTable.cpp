/*
 * Builds the command list once and finds entries in it by command. The entries hold functions
 * without captures that get the model at each call, so the table keeps no model and titles,
 * enabled checks and actions read its state afresh. Shortcuts are kept apart in a switch, where
 * settings and quit have keys although the list has no entry for them. The commands that narrow
 * the streams change the filter first and then make sure that a section showing it is on screen.
 */
#include "app/CommandTable.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/AppModel.h"

namespace tolvane::CommandTable {

namespace {

// The selection's identifiers in the order the list shows them, then the rest in the set's order.
std::vector<std::string> selectedIDsInDisplayOrder(const AppModel& model) {
    // A copy from which each station found is struck off, so what remains after the loop was
    // selected but is not among the results. With C, A and X selected and the results A, B, C, the
    // answer is A, C, X.
    AppModel::StationIDs rest = model.selection();
    std::vector<std::string> ids;
    ids.reserve(rest.size());
    for (const Station& station : model.results()) {
        // Ends the walk as soon as every selected station is found, which spares the rest of a
        // long result list.
        if (rest.empty()) break;
        // erase returns the number of identifiers removed, so a station that occurs twice in the
        // results is still added once.
        if (rest.erase(station.id) > 0) ids.push_back(station.id);
    }
    // Selected stations that the results don't contain are kept at the end rather than lost.
    ids.insert(ids.end(), rest.begin(), rest.end());
    return ids;
}

// Serves the stop entry directly as its enabled function, so the signature has to match that
// pointer, with a model that is not const.
bool hasStation(AppModel& m) {
    return m.player().station().has_value();
}

// These macros only mark a literal for the translation tools and leave it in English. The lookup
// at run time needs the same context, so each context string must equal the one the menus or the
// palette translate with.
#define MENU(text) QT_TRANSLATE_NOOP("tolvane::AppCommands", text)
#define PALETTE(text) QT_TRANSLATE_NOOP("tolvane::CommandPalette", text)

// Fields that an entry leaves out keep their null defaults, and those it sets must follow the
// order of declaration in CommandEntry. An entry with `on` also needs the second title for each
// place it appears in, and the second symbol if it has a first: while `on` holds these are read
// without falling back to the ordinary ones.
std::vector<CommandEntry> makeCommands() {
    using M = AppModel;
    using O = Origin;
    // Shared by the four filter commands. keys() gives them no shortcut, so the palette has room
    // for this subtitle.
    const char* filter = PALETTE("Filter");
    return {
        {.command = Command::togglePlay,
         .menuName = "togglePlayAction",
         .paletteID = "c-play",
         .menuTitle = MENU("Play"),
         .paletteTitle = PALETTE("Play"),
         .symbol = "play.fill",
         .on = [](M& m) { return m.player().state().playingOrConnecting(); },
         .menuTitleOn = MENU("Pause"),
         .paletteTitleOn = PALETTE("Pause"),
         .symbolOn = "pause.fill",
         .run = [](M& m, O) { m.togglePlay(); }},
        {.command = Command::nextFavorite,
         .menuName = "nextFavoriteAction",
         .paletteID = "c-next",
         .menuTitle = MENU("Next Favorite"),
         .paletteTitle = PALETTE("Next Favorite"),
         .symbol = "forward.fill",
         .run = [](M& m, O) { m.stepFavorite(1); }},
        {.command = Command::previousFavorite,
         .menuName = "previousFavoriteAction",
         .paletteID = "c-prev",
         .menuTitle = MENU("Previous Favorite"),
         .paletteTitle = PALETTE("Previous Favorite"),
         .symbol = "backward.fill",
         .run = [](M& m, O) { m.stepFavorite(-1); }},
        {.command = Command::bigNowPlaying,
         .menuName = "bigNowPlayingAction",
         .paletteID = "c-big",
         .menuTitle = MENU("Big Now Playing"),
         .paletteTitle = PALETTE("Big Now Playing"),
         .symbol = "arrow.up.left.and.arrow.down.right",
         .run = [](M& m, O) { m.openBigMode(); }},
        {.command = Command::allStations,
         .menuName = "allStationsAction",
         .paletteID = "c-all",
         .menuTitle = MENU("All Stations"),
         .paletteTitle = PALETTE("Go to All Stations"),
         .symbol = "dot.radiowaves.left.and.right",
         .run = [](M& m, O) { m.selectSection(Section::browse()); }},
        {.command = Command::popularNow,
         .menuName = "popularNowAction",
         .paletteID = "c-pop",
         .menuTitle = MENU("Popular Now"),
         .paletteTitle = PALETTE("Go to Popular Now"),
         .symbol = "flame",
         .run = [](M& m, O) { m.selectSection(Section::popular()); }},
        {.command = Command::discover,
         .menuName = "discoverAction",
         .paletteID = "c-disc",
         .menuTitle = MENU("Discover"),
         .paletteTitle = PALETTE("Go to Discover"),
         .symbol = "square.grid.2x2",
         .run = [](M& m, O) { m.selectSection(Section::discover()); }},
        {.command = Command::map,
         .menuName = "mapAction",
         .paletteID = "c-map",
         .menuTitle = MENU("Map"),
         .paletteTitle = PALETTE("Go to Map"),
         .symbol = "map",
         .run = [](M& m, O) { m.selectSection(Section::map()); }},
        // All favourites, whichever folder is on screen.
        {.command = Command::favorites,
         .menuName = "favoritesAction",
         .paletteID = "c-fav",
         .menuTitle = MENU("Favorites"),
         .paletteTitle = PALETTE("Go to Favorites"),
         .symbol = "heart",
         .run = [](M& m, O) { m.selectSection(Section::favorites()); }},
        {.command = Command::recents,
         .menuName = "recentsAction",
         .paletteID = "c-rec",
         .menuTitle = MENU("Recents"),
         .paletteTitle = PALETTE("Go to Recents"),
         .symbol = "clock",
         .run = [](M& m, O) { m.selectSection(Section::recents()); }},
        {.command = Command::songHistory,
         .menuName = "songHistoryAction",
         .paletteID = "c-hist",
         .menuTitle = MENU("Song History"),
         .paletteTitle = PALETTE("Go to Song History"),
         .symbol = "music.note.list",
         .run = [](M& m, O) { m.selectSection(Section::history()); }},
        // Each stream filter turns its flag over and lands where the list shows it.
        {.command = Command::onlyHTTPS,
         .paletteID = "c-https",
         .paletteTitle = PALETTE("Only HTTPS Streams"),
         .symbol = "lock",
         .group = filter,
         .on = [](M& m) { return m.filter().httpsOnly; },
         .paletteTitleOn = PALETTE("Show All Streams (not only HTTPS)"),
         .symbolOn = "lock",
         .run =
             [](M& m, O) {
                 // Flips the value found when the command runs, so a second run turns it back. The
                 // edit touches this flag alone and leaves the other filter fields as they are.
                 m.editFilter([](StationFilter& f) { f.httpsOnly = !f.httpsOnly; });
                 // Comes after the edit, so a change of section finds the filter already in its
                 // new state.
                 showInListSection(m);
             }},
        {.command = Command::onlyHLS,
         .paletteID = "c-hls",
         .paletteTitle = PALETTE("Only HLS Streams"),
         .symbol = "dot.radiowaves.up.forward",
         .group = filter,
         .on = [](M& m) { return m.filter().hlsOnly; },
         .paletteTitleOn = PALETTE("Show All Streams (not only HLS)"),
         .symbolOn = "dot.radiowaves.up.forward",
         .run =
             [](M& m, O) {
                 // Independent of httpsOnly, which this edit leaves alone, so both flags can be on
                 // together.
                 m.editFilter([](StationFilter& f) { f.hlsOnly = !f.hlsOnly; });
                 showInListSection(m);
             }},
        {.command = Command::highBitrate,
         .paletteID = "c-hifi",
         .paletteTitle = PALETTE("Only 192 kbps and Up"),
         .symbol = "waveform",
         .group = filter,
         .run =
             [](M& m, O) {
                 // Sets the minimum instead of flipping it, which is why this entry has no `on`: a
                 // second run leaves 192 in place. It also replaces a minimum set elsewhere, so
                 // 320 would become 192.
                 m.editFilter([](StationFilter& f) { f.minBitrate = 192; });
                 showInListSection(m);
             }},
        // The search text stays; the section does too.
        {.command = Command::clearFilters,
         .paletteID = "c-clear",
         .paletteTitle = PALETTE("Clear Filters"),
         .symbol = "xmark.circle",
         .group = filter,
         .run =
             [](M& m, O) {
                 // Starts from a default filter and carries only the text over. A field added to
                 // StationFilter later is thus reset as well, without a change here.
                 StationFilter cleared;
                 cleared.text = m.filter().text;
                 m.setFilter(std::move(cleared));
             }},
        {.command = Command::saveCollection,
         .menuName = "saveCollectionAction",
         .paletteID = "c-save",
         .menuTitle = MENU("Save as Smart Collection…"),
         .paletteTitle = PALETTE("Save as Smart Collection"),
         .symbol = "sparkles.rectangle.stack",
         .enabled = [](M& m) { return m.section().queriesCatalog() && !m.filter().isEmpty(); },
         .run = [](M& m, O) { m.setSheet(SheetKind::saveCollection()); }},
        // From the menus the new folder takes the selected stations along.
        {.command = Command::newFolder,
         .menuName = "newFolderAction",
         .paletteID = "c-folder",
         .menuTitle = MENU("New Folder…"),
         .paletteTitle = PALETTE("New Folder"),
         .symbol = "folder.badge.plus",
         .run =
             [](M& m, O from) {
                 // The origin decides, not the selection: run from the palette, the list is empty
                 // even while stations are selected. From the menus the identifiers are gathered
                 // at this moment, in the order the user sees them.
                 m.setSheet(SheetKind::newFolder(from == O::menu ? selectedIDsInDisplayOrder(m)
                                                                 : std::vector<std::string>()));
             }},
        // Started on its own turn of the event loop, behind the refresh's own guard; nobody waits
        // for it.
        {.command = Command::updateStations,
         .menuName = "updateStationsAction",
         .paletteID = "c-refresh",
         .menuTitle = MENU("Update Station List"),
         .paletteTitle = PALETTE("Update Station List"),
         .symbol = "arrow.clockwise",
         .enabled = [](M& m) { return !m.refreshing() && !m.offline(); },
         .run =
             [](M& m, O) {
                 // The model is also the context object of the queued call, so Qt drops the call
                 // if the model is destroyed first and the captured reference is not used after
                 // its end. The enabled check was made before this call was queued and may no
                 // longer hold when the body runs.
                 QMetaObject::invokeMethod(
                     &m, [&m] { m.refreshTaskBody(); }, Qt::QueuedConnection);
             }},

        // The menus' own.
        {.command = Command::exportHistory,
         .menuName = "exportHistoryAction",
         .menuTitle = MENU("Export Song History…"),
         .enabled = [](M& m) { return !m.library().history.empty(); },
         .run = [](M& m, O) { m.exportHistory(); }},
        {.command = Command::findStations,
         .menuName = "findStationsAction",
         .menuTitle = MENU("Find Stations"),
         .run = [](M& m, O) { m.setSearchFocusRequest(m.searchFocusRequest() + 1); }},
        {.command = Command::playSelected,
         .menuName = "playSelectedAction",
         .menuTitle = MENU("Play Selected Station"),
         .enabled = [](M& m) { return !m.selection().empty(); },
         .run =
             [](M& m, O) {
                 // The enabled check asks selection() while the action asks selectedStations(), so
                 // the list is tested again before front(), which must not be called on an empty
                 // one. With several stations selected, the first of the list plays.
                 const AppModel::Stations selected = m.selectedStations();
                 if (!selected.empty()) m.play(selected.front());
             }},
        {.command = Command::stop,
         .menuName = "stopAction",
         .menuTitle = MENU("Stop"),
         .enabled = hasStation,
         .run = [](M& m, O) { m.player().stop(); }},
        {.command = Command::toggleFavorite,
         .menuName = "toggleFavoriteAction",
         .menuTitle = MENU("Add to Favorites / Remove"),
         .run = [](M& m, O) { m.toggleFavorite(); }},
        {.command = Command::vote,
         .menuName = "voteAction",
         .menuTitle = MENU("Vote for Playing Station"),
         .enabled = [](M& m) { return hasStation(m) && !m.offline(); },
         .run =
             [](M& m, O) {
                 // Asks for the station again instead of relying on the enabled check, which is a
                 // separate call; without a station nothing is voted for.
                 if (const std::optional<Station> station = m.player().station()) m.vote(*station);
             }},
        // The selected station, else the one playing.
        {.command = Command::reportBroken,
         .menuName = "reportBrokenAction",
         .menuTitle = MENU("Report Broken Stream (Hide)"),
         .enabled = [](M& m) { return hasStation(m) || !m.selectedStations().empty(); },
         .run =
             [](M& m, O) {
                 // Fetched once, so the test for empty and front() look at the same list. With A
                 // selected and B playing, A is hidden and B is left alone; with several selected,
                 // only the first is hidden; with neither a selection nor a playing station,
                 // nothing happens.
                 const AppModel::Stations selected = m.selectedStations();
                 if (!selected.empty())
                     m.hideStation(selected.front());
                 else if (const std::optional<Station> station = m.player().station())
                     m.hideStation(*station);
             }},
        {.command = Command::commandPalette,
         .menuName = "commandPaletteAction",
         .menuTitle = MENU("Command Palette"),
         .run = [](M& m, O) { m.setShowPalette(!m.showPalette()); }},
    };
}

#undef MENU
#undef PALETTE

}  // namespace

void showInListSection(AppModel& model) {
    // A section that already queries the catalog is kept. The navigation commands go through
    // selectSection, but this must stay setSection, or the filter just edited may not survive the
    // move.
    if (!model.section().queriesCatalog()) model.setSection(Section::browse());
}

const std::vector<CommandEntry>& commands() {
    // Built on the first call and kept until the program ends; C++ runs the initialisation once
    // even if several threads arrive together. The list is const and doesn't change afterwards, so
    // references into it, such as those entry() returns, stay valid.
    static const std::vector<CommandEntry> list = makeCommands();
    return list;
}

// Searches the list from the front, so if a command were entered twice the first entry would win.
const CommandEntry& entry(Command command) {
    for (const CommandEntry& e : commands())
        if (e.command == command) return e;
    // qFatal does not return, so no return statement follows it. A command that has no entry ends
    // the program here, and settings and quit are two of these: ask keys() about them, not this
    // function.
    qFatal("no entry for command %d", int(command));
}

// The switch names each command and has no default, so a compiler that warns about unhandled
// enumerators points to a new command that was forgotten here.
QKeySequence keys(Command command) {
    // Command on the other desktop is Ctrl here and Option is Alt.
    switch (command) {
        case Command::newFolder:
            return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
        case Command::saveCollection:
            return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
        case Command::findStations:
            return QKeySequence(Qt::CTRL | Qt::Key_F);
        case Command::togglePlay:
            return QKeySequence(Qt::CTRL | Qt::Key_P);
        case Command::playSelected:
            // Qt::Key_Return is the main Return key; Qt reports the keypad's key as Key_Enter,
            // which this shortcut does not cover.
            return QKeySequence(Qt::CTRL | Qt::Key_Return);
        case Command::stop:
            return QKeySequence(Qt::CTRL | Qt::Key_Period);
        case Command::nextFavorite:
            return QKeySequence(Qt::CTRL | Qt::Key_BracketRight);
        case Command::previousFavorite:
            return QKeySequence(Qt::CTRL | Qt::Key_BracketLeft);
        case Command::toggleFavorite:
            return QKeySequence(Qt::CTRL | Qt::Key_D);
        case Command::updateStations:
            return QKeySequence(Qt::CTRL | Qt::Key_R);
        case Command::commandPalette:
            return QKeySequence(Qt::CTRL | Qt::Key_K);
        case Command::bigNowPlaying:
            // Shift keeps this apart from Ctrl+F, which finds stations.
            return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
        case Command::allStations:
            // The sections take Ctrl with 1 to 7 from here on. The same digits with Ctrl+Alt
            // belong to playFavoriteKeys(), so the two sets don't collide.
            return QKeySequence(Qt::CTRL | Qt::Key_1);
        case Command::popularNow:
            return QKeySequence(Qt::CTRL | Qt::Key_2);
        case Command::discover:
            return QKeySequence(Qt::CTRL | Qt::Key_3);
        case Command::map:
            return QKeySequence(Qt::CTRL | Qt::Key_4);
        case Command::favorites:
            return QKeySequence(Qt::CTRL | Qt::Key_5);
        case Command::recents:
            return QKeySequence(Qt::CTRL | Qt::Key_6);
        case Command::songHistory:
            return QKeySequence(Qt::CTRL | Qt::Key_7);
        // Fixed rather than the desktop's standard keys, which some desktops leave unset.
        case Command::settings:
            return QKeySequence(Qt::CTRL | Qt::Key_Comma);
        case Command::quit:
            return QKeySequence(Qt::CTRL | Qt::Key_Q);
        // An empty sequence means no shortcut, and text() turns it into an empty string.
        case Command::onlyHTTPS:
        case Command::onlyHLS:
        case Command::highBitrate:
        case Command::clearFilters:
        case Command::exportHistory:
        case Command::vote:
        case Command::reportBroken:
            return {};
    }
    // Reached only with a value that is none of the enumerators; without it the function could end
    // with no return value.
    return {};
}

QKeySequence playFavoriteKeys(int position) {
    // The key is computed from the position, so the range has to be checked first: position 10
    // would give the code after Key_9, which is the colon.
    if (position < 1 || position > 9) return {};
    // Qt numbers the digit keys consecutively, so position 3 gives Key_0 + 3, which is Key_3, and
    // the shortcut Ctrl+Alt+3.
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_0 + position));
}

QString text(const QKeySequence& keys) {
    // Native text follows the platform and the language, so it is meant for showing and not for
    // storing or comparing.
    return keys.toString(QKeySequence::NativeText);
}

}  // namespace tolvane::CommandTable
