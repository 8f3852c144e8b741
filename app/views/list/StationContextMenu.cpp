/*
 * Builds a context menu whose items call back into the model. build() turns the ids into stations,
 * then adds items by how many it found, by the library's state and by the current section. Titles
 * and enabled states are settled while building, but the actions run later from the event loop, so
 * each carries copies of what it needs. The two text helpers escape folder names and choose the
 * address to copy.
 */
#include "app/views/list/StationContextMenu.h"

#include <QMenu>
#include <QUrl>

#include "app/AppModel.h"
#include "app/interfaces/DesktopServices.h"

namespace tolvane {

namespace {

// Runs `action` once the menu's own event is over: most actions change the list it was opened on.
template <class F>
QAction* addItem(QMenu& menu, const QString& title, const char* name, AppModel& model, F action) {
    QAction* item = menu.addAction(title);
    item->setObjectName(QString::fromLatin1(name));
    // The model is the receiver, so a queued action still runs if the menu has been deleted by
    // then, and is dropped if the model itself is gone. The action must not hold references to
    // locals of build(), which has returned long before.
    QObject::connect(item, &QAction::triggered, &model, std::move(action), Qt::QueuedConnection);
    return item;
}

}  // namespace

QString StationContextMenu::menuTitle(const QString& text) {
    QString title = text;
    // QMenu takes a single "&" as the mark of a shortcut letter, so "Rock & Roll" becomes "Rock &&
    // Roll" to show one.
    return title.replace(u'&', QStringLiteral("&&"));
}

QString StationContextMenu::streamAddressText(const Station& station) {
    const std::optional<Url> address = station.streamURL();
    // An address that parses but has no scheme counts as unusable too, and the station's raw text
    // is given instead.
    if (address && !address->scheme.empty()) return QString::fromStdString(address->text);
    return QString::fromStdString(station.url);
}

QMenu* StationContextMenu::build(const std::vector<std::string>& ids, AppModel& model, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("stationMenu"));
    AppModel::Stations stations;
    for (const std::string& id : ids)
        if (std::optional<Station> station = model.stationForID(id)) stations.push_back(std::move(*station));
    // Must come before front(), which is undefined on an empty vector.
    if (stations.empty()) return menu;
    const Station& first = stations.front();
    // Counts the stations found, not the ids given: three ids of which the model knows one make
    // the single-station menu.
    const bool single = stations.size() == 1;
    AppModel* m = &model;

    // `first` refers into a local vector, but the capture copies the station itself, so it
    // outlives this call. With several stations just the first is played.
    addItem(*menu, QObject::tr("Play"), "menuPlay", model, [m, first] { m->play(first); });
    menu->addSeparator();
    if (single) {
        const QString title = model.library().isFavorite(first.id) ? QObject::tr("Remove from Favorites")
                                                                   : QObject::tr("Add to Favorites");
        addItem(*menu, title, "menuToggleFavorite", model, [m, first] { m->toggleFavorite(first); });
    } else {
        // Several stations may be favourites in part, so this only adds and never toggles. No
        // folder id is passed, unlike in the folder items below.
        addItem(*menu, QObject::tr("Add to Favorites"), "menuAddAllToFavorites", model,
                [m, stations] { m->addToFavorites(stations, std::nullopt); });
    }

    QMenu* folders = menu->addMenu(QObject::tr("Add to Folder"));
    folders->setObjectName(QStringLiteral("menuAddToFolder"));
    folders->menuAction()->setObjectName(QStringLiteral("menuAddToFolder"));
    for (const FavoriteFolder& folder : model.library().folders) {
        QAction* item = addItem(*folders, menuTitle(QString::fromStdString(folder.name)), "menuFolder", model,
                                [m, stations, id = folder.id] { m->addToFavorites(stations, id); });
        // The folder items share one object name and their titles are escaped, so the folder's id
        // is kept as data to tell them apart.
        item->setData(QString::fromStdString(folder.id.text()));
    }
    if (!model.library().folders.empty()) folders->addSeparator();
    // Taken from the stations found, so ids unknown to the model do not reach the new folder.
    std::vector<std::string> stationIDs;
    for (const Station& s : stations) stationIDs.push_back(s.id);
    addItem(*folders, QObject::tr("New Folder…"), "menuNewFolder", model,
            [m, stationIDs] { m->setSheet(SheetKind::newFolder(stationIDs)); });

    if (single) {
        menu->addSeparator();
        if (const std::optional<QUrl> homepage = DesktopServices::homepageAddress(first)) {
            addItem(*menu, QObject::tr("Open Station Website"), "menuWebsite", model,
                    [m, address = *homepage] {
                        if (DesktopServices* desktop = m->desktop()) desktop->openUrl(address);
                    });
        }
        QAction* vote = addItem(*menu, QObject::tr("Vote for This Station"), "menuVote", model,
                                [m, first] { m->vote(first); });
        // The item stays in the menu, greyed out, when a vote is not possible or the model is
        // offline.
        vote->setEnabled(model.canVote(first) && !model.offline());
        if (model.library().hidden.contains(first.id))
            addItem(*menu, QObject::tr("Show This Station Again"), "menuUnhide", model,
                    [m, first] { m->unhideStation(first); });
        else
            addItem(*menu, QObject::tr("Report Broken Stream (Hide)"), "menuHide", model,
                    [m, first] { m->hideStation(first); });
        addItem(*menu, QObject::tr("Ask to Remove This Station…"), "menuRequestRemoval", model,
                [m, first] { m->requestRemoval(first); });
        menu->addSeparator();
        addItem(*menu, QObject::tr("Copy Stream Address"), "menuCopyStream", model,
                [m, text = streamAddressText(first)] {
                    if (DesktopServices* desktop = m->desktop()) desktop->copyText(text);
                });
    }

    if (model.section().kind == Section::Kind::favorites) {
        menu->addSeparator();
        // Every id given, also those without a station now: their favourites go too.
        QAction* remove = addItem(*menu, QObject::tr("Remove from Favorites"), "menuRemoveFromFavorites",
                                  model, [m, ids] { m->removeFromFavorites(ids); });
        // QMenu draws no item in a colour of its own; the role is kept for the tests and styles.
        remove->setProperty("destructive", true);
    }
    return menu;
}

}  // namespace tolvane
