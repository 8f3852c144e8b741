#pragma once

#include <QAccessibleWidget>

#include <map>
#include <string>

namespace tolvane {

class WorldMapWidget;

// The map for assistive technology: each pin in view is a button named like "Berlin, 12
// stations" whose press picks its cluster.
class WorldMapAccessible : public QAccessibleWidget {
public:
    explicit WorldMapAccessible(WorldMapWidget* map);
    ~WorldMapAccessible() override;

    // Registers the factory once per program.
    static void install();
    // Tells assistive technology that the keyboard went to the pin of this cluster.
    static void pinFocused(WorldMapWidget* map, const std::string& id);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    WorldMapWidget* map() const;
    QAccessibleInterface* pinInterface(const std::string& id) const;

    // One interface per cluster id asked for, kept while this map lives.
    mutable std::map<std::string, QAccessible::Id> pins_;
};

}  // namespace tolvane
