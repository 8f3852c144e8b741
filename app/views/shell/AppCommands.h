#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace tolvane {

class AppModel;
class DesktopServices;
class WindowRegistry;
namespace CommandTable {
struct CommandEntry;
}

// The menu bar of the main window: the "Tolvane", File, Edit, Stations, View and Help menus with
// their shortcuts. Titles and enabled states follow the model and the player as they change, so a
// disabled item's shortcut never fires. Every action is found by its object name. The shortcuts
// also work in each other window the commands serve.
class AppCommands : public QObject {
    Q_OBJECT

public:
    // What the commands ask of the program outside the model; a hook left empty does nothing.
    struct Hooks {
        std::function<void()> showAbout;
        std::function<void()> showOtherApps;
        std::function<void()> checkForUpdates;
        std::function<void()> openSettings;
        std::function<void()> quit;
        std::function<void(const QUrl&)> openUrl;
    };

    // The program's own: the About panel, the app list's window, the shared updater, the settings
    // window of `windows`, quitting, and `desktop` for addresses.
    static Hooks programHooks(WindowRegistry& windows, DesktopServices* desktop);

    // Fills `bar`, which becomes the parent.
    AppCommands(AppModel& model, QMenuBar& bar, Hooks hooks);

    // The action with that object name, or null.
    QAction* action(const QString& name) const;
    QMenu* playFavoriteMenu() const { return playFavorite_; }

    // Titles and enabled states read again from the model and the player.
    void refresh();

    // Makes every command's shortcut work while `window` is the active window too: the same actions,
    // so the same enabled rules. Serving a window again changes nothing.
    void serve(QWidget& window);

private:
    QAction* add(QMenu* menu, const QString& name, const QString& title, std::function<void()> run);
    // The actions that have a shortcut, the favourites' ones included.
    QList<QAction*> shortcutActions() const;
    void buildFavorites();

    AppModel& model_;
    QMenuBar& bar_;
    Hooks hooks_;
    // The table's items whose title or enabled state follows the model.
    std::vector<std::pair<const CommandTable::CommandEntry*, QAction*>> followed_;
    QAction* openWebsite_ = nullptr;
    QMenu* playFavorite_ = nullptr;
    QStringList favoriteTitles_;    // what the submenu shows now
    QList<QAction*> withShortcut_;  // the menus' own; the favourites' are in playFavorite_
    QList<QPointer<QWidget>> served_;
};

}  // namespace tolvane
