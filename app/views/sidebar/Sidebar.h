#pragma once

#include <QWidget>

class QMenu;
class QModelIndex;
class QToolButton;

namespace tolvane {

class AppModel;
class SidebarModel;
class SidebarView;

// The section picker in the main window's left column, with the "New Folder" button below it.
// The selected row follows the model's section, and a row chosen by the user selects its section.
class Sidebar : public QWidget {
    Q_OBJECT

public:
    explicit Sidebar(AppModel& model, QWidget* parent = nullptr);
    ~Sidebar() override;

    SidebarModel& rows() { return *rows_; }
    SidebarView& view() { return *view_; }
    // The row's context menu (folders and collections only), deleted when it closes; else null.
    QMenu* contextMenu(const QModelIndex& index);

private:
    void rebuild();
    void selectCurrentSection();
    void userSelected();
    void showContextMenu(const QPoint& pos);

    AppModel& model_;
    SidebarModel* rows_;
    SidebarView* view_;
    QToolButton* newFolder_;
    bool syncing_ = false;
};

}  // namespace tolvane
