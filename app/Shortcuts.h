#pragma once

#include <QKeySequence>
#include <QString>

namespace tolvane {

// The keyboard shortcuts of the menu commands: one table read by the menus, which bind them, and
// by the command palette, which shows them as text.
namespace Shortcuts {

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
};

QKeySequence keys(Command command);

// Ctrl+Alt with the digit `position` (1 to 9) plays that favourite; empty outside 1 to 9.
QKeySequence playFavoriteKeys(int position);

// The desktop's own text for a shortcut, as the menus show it ("Ctrl+Shift+F").
QString text(const QKeySequence& keys);
inline QString text(Command command) {
    return text(keys(command));
}

}  // namespace Shortcuts

}  // namespace tolvane
