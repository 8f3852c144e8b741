/*
 * Presents the map to assistive technology as a parent whose children are the pins in view. Qt
 * calls the factory for a map widget and gets the parent interface, which asks the widget for its
 * pins and hands out one button interface per cluster id. The parent keeps the handles of these
 * buttons, so that the same id gives the same interface again. A button stores just the id and
 * looks its cluster up at each question, so it can outlast a change of clusters. Presses and focus
 * go through the widget.
 */
#include "app/views/map/WorldMapAccessible.h"

#include <QAccessibleActionInterface>
#include <QPointer>
#include <QWindow>

#include "app/views/map/ClusterPin.h"
#include "app/views/map/WorldMapWidget.h"

namespace tolvane {

namespace {

// The button for one pin. It holds an id and not an index, because setClusters replaces the vector
// that an index would point into.
class PinAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PinAccessible(WorldMapWidget* map, std::string id) : map_(map), id_(std::move(id)) {}

    // Turns false once the map is gone or its clusters no longer include the id; a pin merely
    // panned out of view stays valid.
    bool isValid() const override { return index() >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return map_ ? map_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(map_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::Button; }

    QString text(QAccessible::Text t) const override {
        const int i = index();
        if (t != QAccessible::Name || i < 0) return {};
        const StationCluster& cluster = map_->clusters()[static_cast<size_t>(i)];
        return ClusterPin::accessibleLabel(QString::fromStdString(cluster.title), cluster.count());
    }
    QRect rect() const override {
        const int i = index();
        if (i < 0) return {};
        // Rounds outward to whole pixels, so the rectangle holds the entire circle: a pin 21 wide
        // centred at x = 100 spans 89.5 to 110.5 and is reported as 89 to 111.
        const QRect local = map_->pinRect(static_cast<size_t>(i)).toAlignedRect();
        return QRect(map_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        const int i = index();
        state.invalid = i < 0;
        state.selected = i >= 0 && map_->selectedClusterID() == QString::fromStdString(id_);
        state.focusable = true;
        state.focused = i >= 0 && map_->hasFocus() && map_->focusedClusterID() == QString::fromStdString(id_);
        return state;
    }
    // The cast to the action base matters: with two base classes that part lies at its own
    // address, which a void pointer made from plain `this` would miss.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (map_ && name == pressAction()) map_->pressPin(id_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Searches afresh at each call; -1 stands for both a destroyed map and an id without a
    // cluster, and callers test for it before they index.
    int index() const {
        if (!map_) return -1;
        const auto& clusters = map_->clusters();
        for (size_t i = 0; i < clusters.size(); ++i)
            if (clusters[i].id == id_) return static_cast<int>(i);
        return -1;
    }

    // Becomes null by itself when the widget is destroyed, which index(), window() and doAction()
    // check.
    QPointer<WorldMapWidget> map_;
    std::string id_;
};

// Returning null for other classes leaves them to Qt's other factories. The check of the class
// name is what makes the static_cast valid.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String(WorldMapWidget::staticMetaObject.className()) && object->isWidgetType())
        return new WorldMapAccessible(static_cast<WorldMapWidget*>(object));
    return nullptr;
}

}  // namespace

WorldMapAccessible::WorldMapAccessible(WorldMapWidget* map) : QAccessibleWidget(map, QAccessible::Client) {}

WorldMapAccessible::~WorldMapAccessible() {
    // Registering handed the pins to Qt's cache, which deletes them here by handle.
    for (const auto& [id, handle] : pins_) QAccessible::deleteAccessibleInterface(handle);
}

void WorldMapAccessible::pinFocused(WorldMapWidget* map, const std::string& id) {
    if (!QAccessible::isActive()) return;
    auto* view = dynamic_cast<WorldMapAccessible*>(QAccessible::queryAccessibleInterface(map));
    if (!view) return;
    // The event names the pin's own interface, since a pin has no QObject through which Qt could
    // find it.
    QAccessibleEvent event(view->pinInterface(id), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void WorldMapAccessible::install() {
    // Each map's constructor comes through here; the static local lets the first call alone
    // register.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

WorldMapWidget* WorldMapAccessible::map() const {
    return static_cast<WorldMapWidget*>(widget());
}

// Creates a pin's interface at the first request and finds it by handle later. indexOfChild
// depends on this, as it compares pointers.
QAccessibleInterface* WorldMapAccessible::pinInterface(const std::string& id) const {
    auto found = pins_.find(id);
    if (found != pins_.end()) return QAccessible::accessibleInterface(found->second);
    auto* pin = new PinAccessible(map(), id);
    pins_.emplace(id, QAccessible::registerAccessibleInterface(pin));
    return pin;
}

int WorldMapAccessible::childCount() const {
    return static_cast<int>(map()->pinsInView().size());
}

// The index counts pins in view, larger first, not clusters: with 4, 0, 2 in view, child(1) is the
// pin of cluster 0.
QAccessibleInterface* WorldMapAccessible::child(int index) const {
    const auto shown = map()->pinsInView();
    if (index < 0 || static_cast<size_t>(index) >= shown.size()) return nullptr;
    return pinInterface(map()->clusters()[shown[static_cast<size_t>(index)]].id);
}

int WorldMapAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto shown = map()->pinsInView();
    for (size_t i = 0; i < shown.size(); ++i) {
        // Looks up without creating: a pin with no entry here was never handed out, so it cannot
        // be the child asked about.
        auto found = pins_.find(map()->clusters()[shown[i]].id);
        if (found != pins_.end() && QAccessible::accessibleInterface(found->second) == child)
            return static_cast<int>(i);
    }
    return -1;
}

QAccessibleInterface* WorldMapAccessible::focusChild() const {
    if (!map()->hasFocus()) return nullptr;
    const std::string focused = map()->focusedClusterID().toStdString();
    for (const size_t i : map()->pinsInView())
        if (map()->clusters()[i].id == focused) return pinInterface(focused);
    return nullptr;
}

QAccessibleInterface* WorldMapAccessible::childAt(int x, int y) const {
    const StationCluster* cluster = map()->clusterAt(map()->mapFromGlobal(QPoint(x, y)));
    return cluster ? pinInterface(cluster->id) : nullptr;
}

}  // namespace tolvane
