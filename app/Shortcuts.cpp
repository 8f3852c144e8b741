/*
 * Holds the fixed key sequence of each command, derives those for favourites from a position, and
 * turns a sequence into text for display. Callers that bind keys and callers that show them go
 * through the same functions, so a change here reaches both.
 */
#include "app/Shortcuts.h"

namespace tolvane::Shortcuts {

// Each sequence must stay unique: Qt treats a shortcut shared by two enabled actions as ambiguous
// and triggers neither normally. Some differ by Shift alone, such as Ctrl+F and Ctrl+Shift+F.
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
            // This is the main Return key; Qt gives the keypad's Enter a key code of its own.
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
            return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
        case Command::allStations:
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
    }
    // Reached only by a value outside the enum; the empty sequence means no shortcut.
    return {};
}

QKeySequence playFavoriteKeys(int position) {
    if (position < 1 || position > 9) return {};
    // The digit key codes are consecutive, so position 3 gives Key_3 and thus Ctrl+Alt+3. Position
    // 10 would land on the colon key, hence the range check. Alt keeps these apart from the
    // Ctrl+digit sequences in keys().
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_0 + position));
}

QString text(const QKeySequence& keys) {
    // NativeText follows the platform and language, so the result is for showing, not for storing
    // or parsing elsewhere.
    return keys.toString(QKeySequence::NativeText);
}

}  // namespace tolvane::Shortcuts
