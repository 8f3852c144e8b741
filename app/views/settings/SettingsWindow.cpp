/*
 * Makes the settings view on the first open and shows the same one again on later calls.
 */
#include "app/views/settings/SettingsWindow.h"

#include <QWindow>

#include "app/interfaces/DesktopServices.h"

namespace tolvane {

SettingsWindow::SettingsWindow(AppModel& model, DesktopServices* desktop,
                               SettingsView::MoreAppsFactory moreApps)
    : model_(model), desktop_(desktop), moreApps_(std::move(moreApps)) {}

SettingsWindow::~SettingsWindow() {
    // The view has no parent to delete it. If it was never opened, the pointer is null and the
    // delete does nothing.
    delete view_.data();
}

void SettingsWindow::open() {
    if (!view_) {
        view_ = new SettingsView(model_, desktop_, moreApps_);
        view_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint);
        view_->setAttribute(Qt::WA_DeleteOnClose, false);
    } else {
        // A caller may have stored another tab to open on.
        view_->showStoredTab();
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
    // Comes after show(), which creates the native window that windowHandle returns.
    if (desktop_) desktop_->activate(view_->windowHandle());
}

}  // namespace tolvane
