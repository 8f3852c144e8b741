#pragma once

#include <QWidget>

#include "applist/MoreAppsConfig.h"

namespace tolvane::moreapps {

class MoreAppsListView;

// This program's settings for the list: made once per process.
const MoreAppsConfig& appListConfig();

// The list as this program shows it, in its own window and in the settings window's tab.
class MoreAppsView : public QWidget {
    Q_OBJECT

public:
    explicit MoreAppsView(QWidget* parent = nullptr);
    MoreAppsListView* listView() const { return listView_; }

private:
    MoreAppsListView* listView_;
};

// Shows the one "More Mac Apps" window of the process, making it on first use; closing it only
// hides it.
void showOtherAppsWindow();
// That window, or null before the first call.
QWidget* otherAppsWindow();

}  // namespace tolvane::moreapps
