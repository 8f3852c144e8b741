#include "app/views/shell/AppCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include "BuildConfig.h"
#include "app/AppModel.h"
#include "app/Shortcuts.h"
#include "app/WindowRegistry.h"
#include "app/interfaces/DesktopServices.h"
#include "app/views/sheets/AboutDialog.h"
#include "app/views/shell/Updater.h"
#include "applist/MoreAppsWindow.h"

namespace tolvane {

namespace {

using Shortcuts::Command;

bool playingOrConnecting(const Player& player) {
    const auto kind = player.state().kind;
    return kind == Player::State::Kind::playing || kind == Player::State::Kind::connecting;
}

std::optional<QUrl> homepage(const Player& player) {
    if (!player.station()) return std::nullopt;
    return DesktopServices::homepageAddress(*player.station());
}

// The selection's identifiers in the order the list shows them, then the rest in the set's order.
std::vector<std::string> selectedIDsInDisplayOrder(const AppModel& model) {
    AppModel::StationIDs rest = model.selection();
    std::vector<std::string> ids;
    ids.reserve(rest.size());
    for (const Station& station : model.results()) {
        if (rest.empty()) break;
        if (rest.erase(station.id) > 0) ids.push_back(station.id);
    }
    ids.insert(ids.end(), rest.begin(), rest.end());
    return ids;
}

QString menuText(const std::string& name) {
    return QString::fromStdString(name).replace(u'&', QStringLiteral("&&"));
}

}  // namespace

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
    const auto hook = [this](std::function<void()> Hooks::*member) {
        return [this, member] {
            if (hooks_.*member) (hooks_.*member)();
        };
    };
    const auto keys = [this](QAction* action, Command command) {
        action->setShortcut(Shortcuts::keys(command));
        withShortcut_ << action;
    };
    AppModel& m = model_;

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
    keys(add(file, QStringLiteral("newFolderAction"), tr("New Folder…"),
             [&m] { m.setSheet(SheetKind::newFolder(selectedIDsInDisplayOrder(m))); }),
         Command::newFolder);
    saveCollection_ = add(file, QStringLiteral("saveCollectionAction"), tr("Save as Smart Collection…"),
                          [&m] { m.setSheet(SheetKind::saveCollection()); });
    keys(saveCollection_, Command::saveCollection);
    file->addSeparator();
    exportHistory_ = add(file, QStringLiteral("exportHistoryAction"), tr("Export Song History…"),
                         [&m] { m.exportHistory(); });

    QMenu* edit = bar.addMenu(tr("Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    keys(add(edit, QStringLiteral("findStationsAction"), tr("Find Stations"),
             [&m] { m.setSearchFocusRequest(m.searchFocusRequest() + 1); }),
         Command::findStations);

    QMenu* stations = bar.addMenu(tr("Stations"));
    stations->setObjectName(QStringLiteral("stationsMenu"));
    togglePlay_ = add(stations, QStringLiteral("togglePlayAction"), tr("Play"), [&m] { m.togglePlay(); });
    keys(togglePlay_, Command::togglePlay);
    playSelected_ = add(stations, QStringLiteral("playSelectedAction"), tr("Play Selected Station"), [&m] {
        const AppModel::Stations selected = m.selectedStations();
        if (!selected.empty()) m.play(selected.front());
    });
    keys(playSelected_, Command::playSelected);
    stop_ = add(stations, QStringLiteral("stopAction"), tr("Stop"), [&m] { m.player().stop(); });
    keys(stop_, Command::stop);
    keys(
        add(stations, QStringLiteral("nextFavoriteAction"), tr("Next Favorite"), [&m] { m.stepFavorite(1); }),
        Command::nextFavorite);
    keys(add(stations, QStringLiteral("previousFavoriteAction"), tr("Previous Favorite"),
             [&m] { m.stepFavorite(-1); }),
         Command::previousFavorite);
    playFavorite_ = stations->addMenu(tr("Play Favorite"));
    playFavorite_->setObjectName(QStringLiteral("playFavoriteMenu"));
    stations->addSeparator();
    keys(add(stations, QStringLiteral("toggleFavoriteAction"), tr("Add to Favorites / Remove"),
             [&m] { m.toggleFavorite(); }),
         Command::toggleFavorite);
    openWebsite_ = add(stations, QStringLiteral("openWebsiteAction"), tr("Open Station Website"), [this] {
        if (const std::optional<QUrl> url = homepage(model_.player()); url && hooks_.openUrl)
            hooks_.openUrl(*url);
    });
    vote_ = add(stations, QStringLiteral("voteAction"), tr("Vote for Playing Station"), [&m] {
        if (const std::optional<Station> station = m.player().station()) m.vote(*station);
    });
    reportBroken_ =
        add(stations, QStringLiteral("reportBrokenAction"), tr("Report Broken Stream (Hide)"), [&m] {
            const AppModel::Stations selected = m.selectedStations();
            if (!selected.empty())
                m.hideStation(selected.front());
            else if (const std::optional<Station> station = m.player().station())
                m.hideStation(*station);
        });
    stations->addSeparator();
    // The refresh runs on by itself; the menu does not wait for it.
    updateStations_ = add(stations, QStringLiteral("updateStationsAction"), tr("Update Station List"),
                          [&m] { m.refreshTaskBody(); });
    keys(updateStations_, Command::updateStations);

    QMenu* view = bar.addMenu(tr("View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    keys(add(view, QStringLiteral("commandPaletteAction"), tr("Command Palette"),
             [&m] { m.setShowPalette(!m.showPalette()); }),
         Command::commandPalette);
    keys(add(view, QStringLiteral("bigNowPlayingAction"), tr("Big Now Playing"), [&m] { m.openBigMode(); }),
         Command::bigNowPlaying);
    view->addSeparator();
    const struct {
        const char* name;
        const char* title;
        Command command;
        Section section;
    } sections[] = {
        {"allStationsAction", QT_TR_NOOP("All Stations"), Command::allStations, Section::browse()},
        {"popularNowAction", QT_TR_NOOP("Popular Now"), Command::popularNow, Section::popular()},
        {"discoverAction", QT_TR_NOOP("Discover"), Command::discover, Section::discover()},
        {"mapAction", QT_TR_NOOP("Map"), Command::map, Section::map()},
        {"favoritesAction", QT_TR_NOOP("Favorites"), Command::favorites, Section::favorites()},
        {"recentsAction", QT_TR_NOOP("Recents"), Command::recents, Section::recents()},
        {"songHistoryAction", QT_TR_NOOP("Song History"), Command::songHistory, Section::history()},
    };
    for (const auto& item : sections)
        keys(add(view, QString::fromLatin1(item.name), tr(item.title),
                 [&m, section = item.section] { m.selectSection(section); }),
             item.command);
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
    for (QMenu* menu : {file, stations}) connect(menu, &QMenu::aboutToShow, this, &AppCommands::refresh);
    refresh();
}

QAction* AppCommands::add(QMenu* menu, const QString& name, const QString& title, std::function<void()> run) {
    QAction* action = menu->addAction(title);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
}

QList<QAction*> AppCommands::shortcutActions() const {
    return withShortcut_ + playFavorite_->actions();
}

void AppCommands::serve(QWidget& window) {
    if (served_.contains(&window)) return;
    served_ << &window;
    window.addActions(shortcutActions());
}

QAction* AppCommands::action(const QString& name) const {
    return bar_.findChild<QAction*>(name);
}

bool AppCommands::canSaveCollection() const {
    return model_.section().queriesCatalog() && !model_.filter().isEmpty();
}

void AppCommands::refresh() {
    const Player& player = model_.player();
    const bool hasStation = player.station().has_value();
    togglePlay_->setText(playingOrConnecting(player) ? tr("Pause") : tr("Play"));
    saveCollection_->setEnabled(canSaveCollection());
    exportHistory_->setEnabled(!model_.library().history.empty());
    playSelected_->setEnabled(!model_.selection().empty());
    stop_->setEnabled(hasStation);
    openWebsite_->setEnabled(homepage(player).has_value());
    vote_->setEnabled(hasStation && !model_.offline());
    reportBroken_->setEnabled(hasStation || !model_.selectedStations().empty());
    updateStations_->setEnabled(!model_.refreshing() && !model_.offline());
    buildFavorites();
}

void AppCommands::buildFavorites() {
    const auto& favorites = model_.library().favorites;
    QStringList titles;
    for (std::size_t i = 0; i < favorites.size() && i < 9; ++i) titles << menuText(favorites[i].station.name);
    if (titles == favoriteTitles_) return;
    favoriteTitles_ = titles;
    // Deleted outright: a menu's clear() would keep those that the served windows hold too.
    qDeleteAll(playFavorite_->actions());
    for (int n = 1; n <= titles.size(); ++n) {
        QAction* item = add(playFavorite_, QStringLiteral("playFavorite%1").arg(n), titles[n - 1],
                            [this, n] { model_.playFavorite(n); });
        item->setShortcut(Shortcuts::playFavoriteKeys(n));
    }
    for (const QPointer<QWidget>& window : served_)
        if (window) window->addActions(playFavorite_->actions());
}

}  // namespace tolvane
