#pragma once

#include <QKeySequence>
#include <QString>

#include <vector>

namespace tolvane {

class AppModel;

// The commands of the menus and the command palette: one table of what each is called, its keys
// and symbol, when the menus enable it and what it does. The menus bind the keys; the palette
// shows them as text.
namespace CommandTable {

enum class Command {
    newFolder,
    saveCollection,
    findStations,
    togglePlay,
    playSelected,
    stop,
    nextFavorite,
    previousFavorite,
    toggleFavorite,
    updateStations,
    commandPalette,
    bigNowPlaying,
    allStations,
    popularNow,
    discover,
    map,
    favorites,
    recents,
    songHistory,
    settings,
    quit,
    // Without keys of their own.
    onlyHTTPS,
    onlyHLS,
    highBitrate,
    clearFilters,
    exportHistory,
    vote,
    reportBroken,
};

// Where a command runs from: a few act on what that place shows.
enum class Origin { menu, palette };

// One command of the table. Titles are untranslated English: the menus translate theirs as
// AppCommands does, the palette as CommandPalette does. A null name or id leaves the command
// out of that place.
struct CommandEntry {
    Command command;
    const char* menuName = nullptr;  // the menu item's object name
    const char* paletteID = nullptr;
    const char* menuTitle = nullptr;
    const char* paletteTitle = nullptr;
    const char* symbol = nullptr;  // the palette's
    const char* group = nullptr;   // the palette's subtitle where the command has no keys
    // While `on` holds, the titles and the symbol read these instead (Play becomes Pause).
    bool (*on)(AppModel&) = nullptr;
    const char* menuTitleOn = nullptr;
    const char* paletteTitleOn = nullptr;
    const char* symbolOn = nullptr;
    // The menus disable the item while this is false; the palette lists its commands always, and
    // each one's action refuses what it cannot do. Null: always enabled.
    bool (*enabled)(AppModel&) = nullptr;
    void (*run)(AppModel& model, Origin from) = nullptr;

    bool isOn(AppModel& model) const { return on && on(model); }
    bool isEnabled(AppModel& model) const { return !enabled || enabled(model); }
    const char* menuTitleFor(AppModel& model) const { return isOn(model) ? menuTitleOn : menuTitle; }
    const char* paletteTitleFor(AppModel& model) const { return isOn(model) ? paletteTitleOn : paletteTitle; }
    const char* symbolFor(AppModel& model) const { return isOn(model) ? symbolOn : symbol; }
};

// Filters and sorts show only in the list sections: from the others the change lands in All
// Stations, set directly so that the new filter and sort stay.
void showInListSection(AppModel& model);

// Every command, those of the palette first in the palette's order.
const std::vector<CommandEntry>& commands();
const CommandEntry& entry(Command command);

QKeySequence keys(Command command);

// Ctrl+Alt with the digit `position` (1 to 9) plays that favourite; empty outside 1 to 9.
QKeySequence playFavoriteKeys(int position);

// The desktop's own text for a shortcut, as the menus show it ("Ctrl+Shift+F").
QString text(const QKeySequence& keys);
inline QString text(Command command) {
    return text(keys(command));
}

}  // namespace CommandTable

}  // namespace tolvane
