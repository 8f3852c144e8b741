#pragma once

#include <QPointer>

#include "app/views/settings/SettingsView.h"

namespace tolvane {

class AppModel;
class DesktopServices;

// The one settings window of the process: made on first open, brought forward on the stored tab
// after that. Closing it only hides it.
class SettingsWindow {
public:
    SettingsWindow(AppModel& model, DesktopServices* desktop, SettingsView::MoreAppsFactory moreApps = {});
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    void open();
    // Null before the first open.
    SettingsView* view() const { return view_; }

private:
    AppModel& model_;
    DesktopServices* desktop_;
    SettingsView::MoreAppsFactory moreApps_;
    QPointer<SettingsView> view_;
};

}  // namespace tolvane
