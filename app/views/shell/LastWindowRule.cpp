/*
 * Watches close events through an application-wide filter and quits when no window is left to keep
 * the program open. A close event only schedules check() for a later turn of the event loop.
 * check() then counts the windows still visible and calls the quit hook unless the tray icon
 * offers a way back.
 */
#include "app/views/shell/LastWindowRule.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "app/AppModel.h"

namespace tolvane {

LastWindowRule::LastWindowRule(const AppModel* model, std::function<bool()> trayAvailable,
                               std::function<void()> quit, QObject* parent)
    : QObject(parent), model_(model), trayAvailable_(std::move(trayAvailable)), quit_(std::move(quit)) {
    qApp->installEventFilter(this);
}

LastWindowRule::~LastWindowRule() {
    qApp->removeEventFilter(this);
}

bool LastWindowRule::quitsOnLastWindow() const {
    if (!model_) return true;
    return !(model_->showMenuBarIcon() && trayAvailable_ && trayAvailable_());
}

bool LastWindowRule::keepsProgramOpen(const QWidget& widget) {
    if (!widget.isWindow() || !widget.isVisible()) return false;
    // The tray panel sets this property on itself; where it is a plain Qt::Window, its type alone
    // would make it count.
    if (widget.property("tolvanePanel").toBool()) return false;
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

int LastWindowRule::openWindows() {
    int count = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (keepsProgramOpen(*widget)) ++count;
    return count;
}

bool LastWindowRule::eventFilter(QObject* watched, QEvent* event) {
    // Counted once the close is over: a window may refuse it, and hides only after it.
    if (event->type() == QEvent::Close && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow() && !checkPending_) {
        // Closes that arrive before the timer fires share one check, so the quit hook runs at most
        // once for them.
        checkPending_ = true;
        QTimer::singleShot(0, this, &LastWindowRule::check);
    }
    return false;
}

void LastWindowRule::check() {
    checkPending_ = false;
    if (openWindows() == 0 && quitsOnLastWindow() && quit_) quit_();
}

}  // namespace tolvane
