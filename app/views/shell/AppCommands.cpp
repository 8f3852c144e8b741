/*
 * Builds the menus of the menu bar and keeps their titles, enabled states and favourites in step
 * with the model. Commands of the table are added through place; the other entries go through add
 * and call a hook or the model. Signals of the model and the player lead to refresh, which updates
 * the followed actions and then the favourites submenu. serve adds the actions with shortcuts to
 * further windows, so the keys work there too.
 */
#include "app/views/shell/AppCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include "BuildConfig.h"
#include "app/AppModel.h"
#include "app/CommandTable.h"
#include "app/WindowRegistry.h"
#include "app/interfaces/DesktopServices.h"
#include "app/views/sheets/AboutDialog.h"
#include "app/views/shell/Updater.h"
#include "applist/MoreAppsWindow.h"

namespace tolvane {

namespace {

using CommandTable::Command;

// Used for both the website entry's enabled state and its click, so the two follow the same rule.
std::optional<QUrl> homepage(const Player& player) {
    if (!player.station()) return std::nullopt;
    return DesktopServices::homepageAddress(*player.station());
}

// Doubles each & so that a station's name shows it instead of turning it into a mnemonic.
QString menuText(const std::string& name) {
    return QString::fromStdString(name).replace(u'&', QStringLiteral("&&"));
}

}  // namespace

// The hooks keep windows by reference and desktop by pointer, so both must outlive the object that
// holds the hooks. desktop may be null: openUrl then does nothing, and the About panel is shown
// without the extra activation.
AppCommands::Hooks AppCommands::programHooks(WindowRegistry& windows, DesktopServices* desktop) {
    Hooks hooks;
    hooks.showAbout = [desktop] { AboutDialog::present(desktop); };
    hooks.showOtherApps = [] { moreapps::showOtherAppsWindow(); };
    hooks.checkForUpdates = [] { Updater::shared().checkNow(); };
    hooks.openSettings = [&windows] { windows.open(WindowRegistry::settings); };
    hooks.quit = [] { QCoreApplication::quit(); };
    hooks.openUrl = [desktop](const QUrl& url) {
        if (desktop) desktop->openUrl(url);
    };
    return hooks;
}

AppCommands::AppCommands(AppModel& model, QMenuBar& bar, Hooks hooks)
    : QObject(&bar), model_(model), bar_(bar), hooks_(std::move(hooks)) {
    // The member pointer is resolved when the action fires, not while the menu is built. A hook
    // left empty makes its entry do nothing.
    const auto hook = [this](std::function<void()> Hooks::*member) {
        return [this, member] {
            if (hooks_.*member) (hooks_.*member)();
        };
    };
    const auto keys = [this](QAction* action, Command command) {
        action->setShortcut(CommandTable::keys(command));
        // Remembered for shortcutActions, through which the action reaches the served windows.
        withShortcut_ << action;
    };
    // A command of the table, with its keys when it has some.
    const auto place = [this, &keys](QMenu* menu, Command command) {
        const CommandTable::CommandEntry& entry = CommandTable::entry(command);
        QAction* action = add(menu, QString::fromLatin1(entry.menuName),
                              QCoreApplication::translate("tolvane::AppCommands", entry.menuTitleFor(model_)),
                              [this, run = entry.run] { run(model_, CommandTable::Origin::menu); });
        if (!CommandTable::keys(command).isEmpty()) keys(action, command);
        // Only entries with an on state or an enabled rule need another look in refresh. The
        // entry's address is kept, so the table's entries must stay where they are.
        if (entry.on || entry.enabled) followed_.push_back({&entry, action});
        return action;
    };

    QMenu* app = bar.addMenu(tr("Tolvane"));
    app->setObjectName(QStringLiteral("appMenu"));
    add(app, QStringLiteral("aboutAction"), tr("About %1").arg(QStringLiteral("Tolvane")),
        hook(&Hooks::showAbout));
    add(app, QStringLiteral("moreAppsAction"), tr("More Mac Apps…"), hook(&Hooks::showOtherApps));
    add(app, QStringLiteral("checkForUpdatesAction"), tr("Check for Updates…"),
        hook(&Hooks::checkForUpdates));
    app->addSeparator();
    keys(add(app, QStringLiteral("settingsAction"), tr("Settings…"), hook(&Hooks::openSettings)),
         Command::settings);
    app->addSeparator();
    keys(add(app, QStringLiteral("quitAction"), tr("Quit"), hook(&Hooks::quit)), Command::quit);

    QMenu* file = bar.addMenu(tr("File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    place(file, Command::newFolder);
    place(file, Command::saveCollection);
    file->addSeparator();
    place(file, Command::exportHistory);

    QMenu* edit = bar.addMenu(tr("Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    place(edit, Command::findStations);

    QMenu* stations = bar.addMenu(tr("Stations"));
    stations->setObjectName(QStringLiteral("stationsMenu"));
    for (const Command command : {Command::togglePlay, Command::playSelected, Command::stop,
                                  Command::nextFavorite, Command::previousFavorite})
        place(stations, command);
    playFavorite_ = stations->addMenu(tr("Play Favorite"));
    playFavorite_->setObjectName(QStringLiteral("playFavoriteMenu"));
    stations->addSeparator();
    place(stations, Command::toggleFavorite);
    openWebsite_ = add(stations, QStringLiteral("openWebsiteAction"), tr("Open Station Website"), [this] {
        // The address is worked out again at the click, since the player's station may have
        // changed after the menu was built.
        if (const std::optional<QUrl> url = homepage(model_.player()); url && hooks_.openUrl)
            hooks_.openUrl(*url);
    });
    place(stations, Command::vote);
    place(stations, Command::reportBroken);
    stations->addSeparator();
    place(stations, Command::updateStations);

    QMenu* view = bar.addMenu(tr("View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    place(view, Command::commandPalette);
    place(view, Command::bigNowPlaying);
    view->addSeparator();
    for (const Command command : {Command::allStations, Command::popularNow, Command::discover, Command::map,
                                  Command::favorites, Command::recents, Command::songHistory})
        place(view, command);
    view->addSeparator();

    QMenu* help = bar.addMenu(tr("Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    add(help, QStringLiteral("helpAction"), tr("%1 Help").arg(QStringLiteral("Tolvane")), [this] {
        if (hooks_.openUrl) hooks_.openUrl(QUrl(QString::fromUtf8(build::productPageURL)));
    });

    // Every state a title or an enabled rule reads.
    const auto follow = [this](auto* sender, auto signal) {
        connect(sender, signal, this, &AppCommands::refresh);
    };
    follow(&model_, &AppModel::sectionChanged);
    follow(&model_, &AppModel::filterChanged);
    follow(&model_, &AppModel::libraryChanged);
    follow(&model_, &AppModel::selectionChanged);
    follow(&model_, &AppModel::resultsChanged);
    follow(&model_, &AppModel::byIDChanged);
    follow(&model_, &AppModel::refreshingChanged);
    follow(&model_.player(), &Player::stateChanged);
    follow(&model_.player(), &Player::stationChanged);
    // These two menus are also refreshed just before they open, so their entries are worked out
    // from the state at that moment.
    for (QMenu* menu : {file, stations}) connect(menu, &QMenu::aboutToShow, this, &AppCommands::refresh);
    // Comes last, because it uses openWebsite_, playFavorite_ and the complete followed_ list. It
    // also fills the favourites submenu for the first time.
    refresh();
}

// The menu owns the action, and the name is what action() searches for. run is called without a
// check, so it must not be empty.
QAction* AppCommands::add(QMenu* menu, const QString& name, const QString& title, std::function<void()> run) {
    QAction* action = menu->addAction(title);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
}

// The favourites are read from the submenu at each call, because their actions are replaced when
// the titles change.
QList<QAction*> AppCommands::shortcutActions() const {
    return withShortcut_ + playFavorite_->actions();
}

// Adds the actions once per window; favourites made later reach it through buildFavorites.
void AppCommands::serve(QWidget& window) {
    if (served_.contains(&window)) return;
    served_ << &window;
    window.addActions(shortcutActions());
}

// Searches the bar's children at any depth, as the actions belong to the menus. Returns null when
// none has the name.
QAction* AppCommands::action(const QString& name) const {
    return bar_.findChild<QAction*>(name);
}

void AppCommands::refresh() {
    for (const auto& [entry, action] : followed_) {
        // Without an on state the title stays as it was when the entry was placed.
        if (entry->on)
            action->setText(QCoreApplication::translate("tolvane::AppCommands", entry->menuTitleFor(model_)));
        action->setEnabled(entry->isEnabled(model_));
    }
    openWebsite_->setEnabled(homepage(model_.player()).has_value());
    buildFavorites();
}

void AppCommands::buildFavorites() {
    const auto& favorites = model_.library().favorites;
    QStringList titles;
    // Of twelve favourites only the first nine get an entry.
    for (std::size_t i = 0; i < favorites.size() && i < 9; ++i) titles << menuText(favorites[i].station.name);
    // Comparing titles is enough: an action hands its position to the model rather than a station,
    // so it stays right if the station behind an equal title changes.
    if (titles == favoriteTitles_) return;
    favoriteTitles_ = titles;
    // Deleted outright: a menu's clear() would keep those that the served windows hold too.
    qDeleteAll(playFavorite_->actions());
    for (int n = 1; n <= titles.size(); ++n) {
        QAction* item = add(playFavorite_, QStringLiteral("playFavorite%1").arg(n), titles[n - 1],
                            [this, n] { model_.playFavorite(n); });
        // Not recorded in withShortcut_, where the pointer would dangle after the next rebuild.
        item->setShortcut(CommandTable::playFavoriteKeys(n));
    }
    // Deleting an action also takes it out of its windows, so only the new ones are added. A
    // window destroyed meanwhile has become null and is skipped.
    for (const QPointer<QWidget>& window : served_)
        if (window) window->addActions(playFavorite_->actions());
}

}  // namespace tolvane
