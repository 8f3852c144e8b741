/*
 * Declares the flat list model that holds the palette's entries and its selected row, which views
 * read through roles and other code can read directly as whole items.
 */
#pragma once

#include <QAbstractListModel>
#include <QVector>

#include "app/views/palette/PaletteItem.h"

namespace tolvane {

// The rows of the command palette: its current items and which one is selected.
class PaletteListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // Starts above Qt::UserRole to stay clear of Qt's own roles.
    enum Role { ItemIdRole = Qt::UserRole + 1, ItemKindRole, IsSelectedRole, SubtitleRole, SymbolRole };

    using QAbstractListModel::QAbstractListModel;

    void setItems(QVector<PaletteItem> items);
    const QVector<PaletteItem>& items() const { return items_; }
    // The row must lie within the list; there is no fallback entry.
    const PaletteItem& item(int row) const { return items_.at(row); }
    void setSelectedRow(int row);
    int selectedRow() const { return selected_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QVector<PaletteItem> items_;
    // Not tied to the size of the list: it is 0 even while there are no items.
    int selected_ = 0;
};

}  // namespace tolvane
