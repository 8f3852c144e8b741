/*
 * Lays items out in a grid whose column count follows the available width. One routine, arrange,
 * does both the measuring for heightForWidth and the placing for setGeometry, so the two agree on
 * rows and heights. Empty items, such as hidden widgets, take no cell. Adding or taking an item
 * invalidates the layout so that it is computed again.
 */
#include "app/views/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

namespace tolvane {

namespace {

int itemHeight(const QLayoutItem& item, int width) {
    return item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
}

}  // namespace

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int columnSpacing, int rowSpacing,
                                       QWidget* parent)
    : QLayout(parent),
      minimumColumnWidth_(minimumColumnWidth),
      columnSpacing_(columnSpacing),
      rowSpacing_(rowSpacing) {}

// The layout owns its items; takeAt returns null once none is left, which ends the loop.
AdaptiveGridLayout::~AdaptiveGridLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

int AdaptiveGridLayout::columnsFor(int width, int minimumColumnWidth, int columnSpacing) {
    if (minimumColumnWidth <= 0) return 1;
    // n columns have n - 1 gaps, so one gap is added to the width before dividing: width 320,
    // minimum 100 and spacing 10 give 330 / 110 = 3.
    return std::max(1, (width + columnSpacing) / (minimumColumnWidth + columnSpacing));
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

int AdaptiveGridLayout::heightForWidth(int width) const {
    // With `apply` false, arrange changes neither columns_ nor an item's geometry, so a const
    // method can call it.
    return const_cast<AdaptiveGridLayout*>(this)->arrange(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGridLayout::minimumSize() const {
    // One cell; the height the width really needs comes from heightForWidth.
    QSize cell(minimumColumnWidth_, 0);
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) cell.setHeight(std::max(cell.height(), item->minimumSize().height()));
    return cell.grownBy(contentsMargins());
}

QSize AdaptiveGridLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    const int width = 3 * minimumColumnWidth_ + 2 * columnSpacing_ + m.left() + m.right();
    return {width, heightForWidth(width)};
}

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int columns = columnsFor(area.width(), minimumColumnWidth_, columnSpacing_);
    // Width beyond the minimum is shared out: 350 with the same minimum and spacing gives three
    // cells of (350 - 20) / 3 = 110.
    const int cellWidth = std::max(0, (area.width() - (columns - 1) * columnSpacing_) / columns);
    if (apply) columns_ = columns;
    QList<QLayoutItem*> visible;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) visible.append(item);
    int y = area.top();
    for (qsizetype first = 0; first < visible.size(); first += columns) {
        const qsizetype last = std::min(visible.size(), first + columns);
        int rowHeight = 0;
        for (qsizetype i = first; i < last; ++i)
            rowHeight = std::max(
                rowHeight, itemHeight(*visible[i], std::min(cellWidth, visible[i]->maximumSize().width())));
        if (apply) {
            for (qsizetype i = first; i < last; ++i) {
                QLayoutItem* item = visible[i];
                const int width = std::min(cellWidth, item->maximumSize().width());
                const int x = area.left() + static_cast<int>(i - first) * (cellWidth + columnSpacing_);
                // An item whose maximum width is below the cell's is centred: 80 in a cell of 110
                // starts 15 in.
                item->setGeometry(QRect(x + (cellWidth - width) / 2, y, width, itemHeight(*item, width)));
            }
        }
        y += rowHeight + (last < visible.size() ? rowSpacing_ : 0);
    }
    // Rows were stacked inside the margins, so the vertical margins are added back to give the
    // full height.
    return y - area.top() + contentsMargins().top() + contentsMargins().bottom();
}

}  // namespace tolvane
