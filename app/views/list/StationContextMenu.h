#pragma once

#include <QString>

#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace tolvane {

class AppModel;
class Station;

// The menu of one or several stations (the station table, the map's list, the menus): playing,
// favouriting, filing into folders and, for a single station, its website, a vote, hiding, a
// removal request and copying its stream address. Every action runs after the menu has closed,
// since most of them change the list the menu was opened on.
class StationContextMenu {
public:
    // The menu for `ids` in the given order; ids the model knows no station for are skipped, and
    // with none left the menu has no items. The caller owns the menu.
    static QMenu* build(const std::vector<std::string>& ids, AppModel& model, QWidget* parent = nullptr);

    // A folder's or station's name as a menu title: shown as written, "&" included.
    static QString menuTitle(const QString& text);
    // The text "Copy Stream Address" copies: the stream address when it parses, else the raw one.
    static QString streamAddressText(const Station& station);
};

}  // namespace tolvane
