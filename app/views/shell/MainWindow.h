#pragma once

#include <QMainWindow>
#include <QPointer>

class QStackedWidget;

namespace tolvane {

class AppModel;
class LogoCache;
class MapBrowseView;
class NoticeBar;
class PaletteOverlay;
class SheetPresenter;
class Sidebar;
class StationListView;
class WindowRegistry;

// The main window "main": the sidebar beside the section's screen, the notice bar and the
// now-playing bar's place under it, the palette's overlay, the naming sheets and the requests for
// the other windows.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 980;
    static constexpr int minimumHeight = 600;
    static constexpr int defaultWidth = 1280;
    static constexpr int defaultHeight = 820;
    static constexpr int sidebarMinimumWidth = 200;
    static constexpr int sidebarWidth = 230;
    static constexpr int sidebarMaximumWidth = 320;

    MainWindow(AppModel& model, WindowRegistry& windows, QWidget* parent = nullptr);
    ~MainWindow() override;

    Sidebar& sidebar() { return *sidebar_; }
    SheetPresenter& sheets() { return *sheets_; }
    StationListView& listView() { return *listPage_; }
    LogoCache& logos() { return *logos_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showSection();
    void updateTitle();
    void applyTint();

    AppModel& model_;
    WindowRegistry& windows_;
    Sidebar* sidebar_;
    QStackedWidget* stack_;
    LogoCache* logos_;
    StationListView* listPage_;
    QPointer<QWidget> screenPage_;      // History or Discover: made again each time it is shown
    MapBrowseView* mapPage_ = nullptr;  // made on the first visit, then kept and started afresh
    NoticeBar* noticeBar_;
    PaletteOverlay* overlay_;
    SheetPresenter* sheets_;
    bool applyingTint_ = false;
};

}  // namespace tolvane
