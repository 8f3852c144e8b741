#pragma once

#include <QListView>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Uuid.h"

namespace tolvane {

class SidebarModel;

// The sidebar's list: draws headers, rows, badges and the drop highlight, and takes station drops
// on the Favorites row and the folder rows.
class SidebarView : public QListView {
    Q_OBJECT

public:
    using DropHandler = std::function<void(const std::vector<std::string>& ids, std::optional<Uuid> folder)>;

    SidebarView(SidebarModel& rows, QWidget* parent = nullptr);

    void onDrop(DropHandler handler) { dropHandler_ = std::move(handler); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The drop target under `pos`, or an invalid index.
    QModelIndex dropTargetAt(const QPoint& pos) const;

    SidebarModel& rows_;
    DropHandler dropHandler_;
};

}  // namespace tolvane
