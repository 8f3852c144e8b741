/*
 * Keeps a single top-level window with the app list and builds it only when it is first asked for.
 * The window and the settings tab embed the same view, whose list takes its settings from one
 * shared config object. Showing goes through a static guarded pointer: an existing window is
 * raised again, a missing one is built first.
 */
#include "applist/MoreAppsWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "applist/MoreAppsListView.h"
#include "applist/MoreAppsNetwork.h"

namespace tolvane::moreapps {

namespace {

constexpr QSize windowSize(440, 400);

// QPointer turns null if the widget is ever destroyed, so the next show builds a new window
// instead of using a dangling pointer.
QPointer<QWidget>& windowSlot() {
    static QPointer<QWidget> slot;
    return slot;
}

std::optional<QString> applicationId() {
    QString id = QGuiApplication::desktopFileName();
    if (id.isEmpty()) id = QCoreApplication::applicationName();
    if (id.isEmpty()) return std::nullopt;
    return id;
}

}  // namespace

// The id and the network permission are read at the first call, so application names must be set
// before it.
const MoreAppsConfig& appListConfig() {
    static const MoreAppsConfig config(QStringLiteral("tolvane"), QStringLiteral("tolvane"), true,
                                       applicationId(), MoreAppsNetwork::allowed());
    return config;
}

MoreAppsView::MoreAppsView(QWidget* parent)
    : QWidget(parent), listView_(new MoreAppsListView(appListConfig(), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(listView_);
}

void showOtherAppsWindow() {
    QPointer<QWidget>& slot = windowSlot();
    if (!slot) {
        auto* window = new QWidget(
            nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        window->setObjectName(QStringLiteral("moreAppsWindow"));
        window->setWindowTitle(QCoreApplication::translate("MoreAppsWindow", "More Mac Apps"));
        window->setAccessibleName(window->windowTitle());
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new MoreAppsView(window));
        window->setFixedSize(windowSize);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // On an available area of 1920×1080 at the origin, the top left corner lands at (740,
            // 340).
            QRect frame(QPoint(), windowSize);
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        slot = window;
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
}

QWidget* otherAppsWindow() {
    return windowSlot();
}

}  // namespace tolvane::moreapps
