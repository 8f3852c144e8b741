/*
 * Serves the palette's entries to a Qt view, with the selected row kept here and exposed as a
 * role; new items reset the whole model, while a moved selection announces just the rows it
 * touches.
 */
#include "app/views/palette/PaletteListModel.h"

namespace tolvane {

void PaletteListModel::setItems(QVector<PaletteItem> items) {
    beginResetModel();
    // The selected row stays as it was, so the caller has to choose one that suits the new items.
    items_ = std::move(items);
    endResetModel();
}

void PaletteListModel::setSelectedRow(int row) {
    if (row == selected_) return;
    const int old = selected_;
    selected_ = row;
    // Both the row losing the mark and the one gaining it are announced. The range check matters
    // after the list has shrunk: going from row 8 to row 0 among five items announces row 0 alone.
    for (const int changed : {old, row})
        if (changed >= 0 && changed < items_.size()) {
            const QModelIndex at = index(changed);
            emit dataChanged(at, at, {IsSelectedRole});
        }
}

int PaletteListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: no row has children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant PaletteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= items_.size()) return {};
    const PaletteItem& item = items_.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return item.title;
        case Qt::AccessibleTextRole:
            return item.subtitle.isEmpty() ? item.title : item.title + QStringLiteral(", ") + item.subtitle;
        case ItemIdRole:
            return item.id;
        case ItemKindRole:
            return static_cast<int>(item.kind);
        case IsSelectedRole:
            return index.row() == selected_;
        case SubtitleRole:
            return item.subtitle;
        case SymbolRole:
            return item.symbol;
        default:
            return {};
    }
}

}  // namespace tolvane
