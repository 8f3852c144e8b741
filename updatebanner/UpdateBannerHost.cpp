/*
 * Chooses a window for the update bar, places the bar there and follows what happens to that
 * window. Choosing turns the tracked windows into plain records, lets UpdateBannerLogic pick one
 * and maps its id back to the widget. An application-wide event filter notices when the window
 * hides or is minimised; the bar then leaves at once and a new window is sought from the event
 * loop. A null window_ means that the bar is not placed, and reattach relies on this.
 */
#include "updatebanner/UpdateBannerHost.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <cmath>

#include "update/StandardUserDriver.h"
#include "updatebanner/BannerSlot.h"
#include "updatebanner/UpdateBanner.h"
#include "updatebanner/UpdateBannerLogic.h"
#include "updatebanner/UpdateBannerView.h"
#include "updatebanner/WindowTracker.h"

namespace updatebanner {

namespace {

// A function-local static is built on first use, so it does not depend on the order in which
// globals are initialised.
QString& bundleIdentifier() {
    static QString identifier;
    return identifier;
}

}  // namespace

UpdateBannerHost::UpdateBannerHost(UpdateBanner& banner) : banner_(banner) {
    WindowTracker::instance();
}

UpdateBannerHost::~UpdateBannerHost() {
    detach();
}

void UpdateBannerHost::setUpdaterBundleIdentifier(const QString& identifier) {
    bundleIdentifier() = identifier;
}

QString UpdateBannerHost::updaterBundleIdentifier() {
    return bundleIdentifier();
}

QWidget* UpdateBannerHost::bar() const {
    if (accessory_) return accessory_->bar();
    return overlay_;
}

// Expects that no bar is placed; show and reattach make sure of that before calling.
void UpdateBannerHost::attach(QWidget* window) {
    if (!window) return;
    auto* view = new UpdateBannerView(banner_);
    // At least 30 pixels high: a size hint of 24 gives 30, one of 41 stays 41.
    const int height = std::max(30, static_cast<int>(std::ceil(view->sizeHint().height())));
    const bool titled = !(window->windowFlags() & Qt::FramelessWindowHint);
    // The search covers nested children, so the slot may sit deep in the window's layout.
    auto* slot = window->findChild<BannerSlot*>();
    // A titled window without a slot of its own still gets the bar, over its content.
    if (UpdateBannerLogic::placement(titled) == UpdateBannerPlacement::titlebarAccessory && slot) {
        slot->setBar(view, height);
        accessory_ = slot;
        placement_ = UpdateBannerPlacement::titlebarAccessory;
    } else {
        auto* mainWindow = qobject_cast<QMainWindow*>(window);
        // In a main window the central widget carries the overlay, which keeps it clear of menus
        // and toolbars.
        QWidget* content = mainWindow ? mainWindow->centralWidget() : window;
        if (!content) {
            delete view;
            // A main window without a central widget has nowhere to put the bar. window_ stays
            // null, so a later activation can try again.
            return;
        }
        view->setParent(content);
        view->setGeometry(0, 0, content->width(), height);
        view->raise();
        view->show();
        // The overlay is in no layout, so its width has to follow the content through resize
        // events.
        content->installEventFilter(this);
        overlay_ = view;
        overlayContent_ = content;
        placement_ = UpdateBannerPlacement::overlay;
    }
    // Set last, once the bar is really in place.
    window_ = window;
}

// Leaves the application filter on, so the bar can move to another window. Calling it with nothing
// placed is harmless, and the guarded pointers cover widgets that died with their window.
void UpdateBannerHost::detachFromWindow() {
    if (accessory_ && window_) accessory_->removeBar();
    if (overlay_) {
        QWidget* overlay = overlay_;
        overlay->hide();
        overlay->setParent(nullptr);
        // Deleted later because a click inside the bar may still be running.
        overlay->deleteLater();
    }
    if (overlayContent_) overlayContent_->removeEventFilter(this);
    accessory_ = nullptr;
    overlay_ = nullptr;
    overlayContent_ = nullptr;
    placement_.reset();
    window_ = nullptr;
}

// Ends the whole showing: unlike detachFromWindow it also stops watching for windows.
void UpdateBannerHost::detach() {
    detachFromWindow();
    if (observing_) {
        qApp->removeEventFilter(this);
        observing_ = false;
    }
}

void UpdateBannerHost::startObserving() {
    if (observing_) return;
    qApp->installEventFilter(this);
    observing_ = true;
}

// Both the timer and a window activation can lead here; whichever comes second finds window_ set
// and returns.
void UpdateBannerHost::reattach() {
    if (!banner_.offer() || window_) return;
    if (QWidget* window = chooseWindow()) attach(window);
}

void UpdateBannerHost::leaveWindow() {
    detachFromWindow();
    // Waits until the hide or minimise event has been handled before choosing again. With this
    // object as context, the call is dropped if the host is destroyed first.
    QTimer::singleShot(0, this, &UpdateBannerHost::reattach);
}

// Watches without consuming: each path returns false, so events go on to their receivers. It is
// installed on the application and, for an overlay, on the content widget too.
bool UpdateBannerHost::eventFilter(QObject* watched, QEvent* event) {
    // Handled ahead of the observing check, since an overlay needs its width even if the
    // application is not being watched.
    if (watched == overlayContent_ && event->type() == QEvent::Resize && overlay_) {
        overlay_->setGeometry(0, 0, overlayContent_->width(), overlay_->height());
        return false;
    }
    // The application filter sees events of non-widgets as well; this check makes the cast below
    // valid.
    if (!observing_ || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::Hide:
            // Hiding a child widget also arrives here, hence the comparison with the carrying
            // window.
            if (widget == window_) leaveWindow();
            break;
        case QEvent::WindowStateChange:
            if (widget == window_ && widget->isMinimized()) leaveWindow();
            break;
        case QEvent::WindowActivate:
            // Gives an offer that found no window earlier another chance.
            if (widget->isWindow() && !window_) reattach();
            break;
        default:
            break;
    }
    return false;
}

std::vector<std::pair<QWidget*, UpdateWindowCandidate>> UpdateBannerHost::candidates() {
    std::vector<std::pair<QWidget*, UpdateWindowCandidate>> list;
    // Keeps the tracker's order, which the records pass on to the pick.
    for (QWidget* window : WindowTracker::instance().orderedWindows())
        list.emplace_back(window, candidate(window));
    return list;
}

UpdateWindowCandidate UpdateBannerHost::candidate(QWidget* window) {
    auto& tracker = WindowTracker::instance();
    UpdateWindowCandidate c;
    c.id = tracker.number(window);
    c.isVisible = window->isVisible();
    c.isMiniaturized = window->isMinimized();
    c.isKey = QApplication::activeWindow() == window;
    c.isMain = tracker.mainWindow() == window;
    c.canBecomeMain = WindowTracker::canBecomeMain(window);
    c.isNormalLevel = !(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // A modal window with a parent counts as a sheet; a modal window without one does not.
    c.isSheet = window->windowModality() != Qt::NonModal && window->parentWidget() != nullptr;
    c.isPanel = WindowTracker::isPanel(window);
    c.isUpdaterWindow = isUpdaterWindow(window);
    c.hasTitleBar = !(window->windowFlags() & Qt::FramelessWindowHint);
    // The frame's size includes the title bar and borders.
    const QRect frame = window->frameGeometry();
    c.width = frame.width();
    c.height = frame.height();
    return c;
}

// The logic sees records without widgets, so its answer is an id that is looked up in the same
// list. Returns null if nothing suits.
QWidget* UpdateBannerHost::chooseWindow() {
    const auto list = candidates();
    std::vector<UpdateWindowCandidate> records;
    for (const auto& [window, record] : list) records.push_back(record);
    const auto id = UpdateBannerLogic::pick(records);
    if (!id) return nullptr;
    for (const auto& [window, record] : list)
        if (record.id == *id) return window;
    return nullptr;
}

bool UpdateBannerHost::isUpdaterWindow(const QWidget* window) {
    const QString identifier = bundleIdentifier();
    // Until an identifier is set, no window counts as the updater's.
    if (identifier.isEmpty()) return false;
    const QVariant marker = window->property(tolvane::update::windowMarkerProperty);
    return marker.isValid() && marker.toString() == identifier;
}

// Affects visible updater windows and leaves the application's own where they are. For top-level
// windows move places the frame's corner, which is why the frame's size goes into the calculation.
void UpdateBannerHost::centreUpdaterWindows(const QRectF& frame) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !isUpdaterWindow(window)) continue;
        const QPointF origin =
            UpdateBannerLogic::centredOrigin(frame, QSizeF(window->frameGeometry().size()));
        window->move(origin.toPoint());
    }
}

}  // namespace updatebanner
