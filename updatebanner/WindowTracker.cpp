/*
 * Listens to the application's events for window activations and keeps a list of windows from
 * them, latest first. The queries clear destroyed windows from that list before reading it. The
 * QApplication must exist before the first instance() call, and activations before that call are
 * missed, except for the window active at that moment.
 */
#include "updatebanner/WindowTracker.h"

#include <QApplication>
#include <QEvent>

namespace updatebanner {

namespace {
const char* numberProperty = "updateBannerWindowNumber";
}

WindowTracker& WindowTracker::instance() {
    // Never deleted, so no destructor runs during static teardown.
    static WindowTracker* tracker = new WindowTracker;
    return *tracker;
}

WindowTracker::WindowTracker() {
    qApp->installEventFilter(this);
    if (QWidget* active = QApplication::activeWindow()) order_.prepend(active);
}

bool WindowTracker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) {
            prune();
            // Removing first keeps each window listed once: with A, B, C, activating C gives C, A,
            // B.
            order_.removeAll(widget);
            order_.prepend(widget);
        }
    }
    // False lets the event carry on to its receiver.
    return false;
}

void WindowTracker::prune() {
    order_.removeIf([](const QPointer<QWidget>& window) { return window.isNull(); });
}

QList<QWidget*> WindowTracker::orderedWindows() {
    prune();
    QList<QWidget*> windows;
    for (const auto& window : order_) windows << window.data();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Hidden windows are included too.
        if (widget->isWindow() && widget->windowType() != Qt::Desktop && !windows.contains(widget))
            windows << widget;
    }
    return windows;
}

QWidget* WindowTracker::mainWindow() {
    prune();
    // Windows never seen active are not considered, so this can be null while orderedWindows() is
    // not empty.
    for (const auto& window : order_)
        if (canBecomeMain(window)) return window;
    return nullptr;
}

int WindowTracker::number(QWidget* window) {
    bool ok = false;
    // An unset property gives ok = false, so the window takes the next number, starting at 1, and
    // keeps it.
    const int existing = window->property(numberProperty).toInt(&ok);
    if (ok && existing > 0) return existing;
    window->setProperty(numberProperty, nextNumber_);
    return nextNumber_++;
}

bool WindowTracker::canBecomeMain(const QWidget* window) {
    const auto type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !isPanel(window);
}

bool WindowTracker::isPanel(const QWidget* window) {
    switch (window->windowType()) {
        case Qt::Tool:
        case Qt::Popup:
        case Qt::ToolTip:
        case Qt::SplashScreen:
        case Qt::Drawer:
            return true;
        default:
            // The tray's panel marks itself.
            return window->property("tolvanePanel").toBool();
    }
}

}  // namespace updatebanner
