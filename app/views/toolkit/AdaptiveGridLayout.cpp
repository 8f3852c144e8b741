/*
 * Lays widgets out in a grid whose column count follows the available width. The work is in
 * arrange, which heightForWidth calls to measure only and setGeometry calls to place the items, so
 * the reported height and the real placement come from the same arithmetic. The layout owns its
 * items until takeAt hands one out, and adding or taking one invalidates the cached layout.
 */
#include "app/views/toolkit/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

namespace tolvane {

AdaptiveGridLayout::AdaptiveGridLayout(int minWidth, int maxWidth, int spacing, int rowSpacing,
                                       QWidget* parent)
    : QLayout(parent), minWidth_(minWidth), maxWidth_(maxWidth), spacing_(spacing), rowSpacing_(rowSpacing) {
    // Without this the style's default margins would apply and narrow the grid.
    setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items but not the widgets they wrap; takeAt returns null once the list is
// empty, which ends the loop.
AdaptiveGridLayout::~AdaptiveGridLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

// n columns need n * minWidth + (n - 1) * spacing; adding one spacing to both sides turns the
// question into a plain division. Width 500, minWidth 160 and spacing 20 give 520 / 180 = 2.
int AdaptiveGridLayout::columnCount(int width, int minWidth, int spacing) {
    if (minWidth + spacing <= 0) return 1;
    return std::max(1, (width + spacing) / (minWidth + spacing));
}

int AdaptiveGridLayout::columnWidth(int width, int columns, int maxWidth, int spacing) {
    const int share = (width - (columns - 1) * spacing) / std::max(1, columns);
    return std::max(0, std::min(maxWidth, share));
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
    const int n = columns(rect.width());
    const int width = columnWidth(rect.width(), n, maxWidth_, spacing_);
    // Each column gets its share of the width; a capped item sits in the middle of it.
    const int share = (rect.width() - (n - 1) * spacing_) / n;
    // Measuring must not touch this, or asking for the height at a trial width would change what
    // columns() reports.
    if (apply) columns_ = n;
    QList<QLayoutItem*> shown;
    // Hidden widgets count as empty, so the items after them move up and leave no hole.
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.append(item);
    const auto widthOf = [width](const QLayoutItem* item) {
        return std::min(width, item->maximumSize().width());
    };
    int y = rect.y();
    for (int first = 0; first < shown.size(); first += n) {
        const int last = std::min<int>(first + n, int(shown.size()));
        int height = 0;
        for (int i = first; i < last; ++i) {
            const QLayoutItem* item = shown.at(i);
            const int w = widthOf(item);
            const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
            height = std::max({height, h, item->minimumSize().height()});
        }
        if (apply) {
            for (int i = first; i < last; ++i) {
                const int column = i - first;
                const int w = widthOf(shown.at(i));
                // With width 500, two columns, spacing 20 and a cap of 200, the share is 240, so
                // items start at 20 and 280.
                const int x = rect.x() + column * (share + spacing_) + (share - w) / 2;
                shown.at(i)->setGeometry(QRect(x, y, w, height));
            }
        }
        // Row spacing goes between rows only, not below the last one.
        y += height + (last < shown.size() ? rowSpacing_ : 0);
    }
    return y - rect.y();
}

int AdaptiveGridLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    return arrange(QRect(0, 0, width - m.left() - m.right(), 0), false) + m.top() + m.bottom();
}

QSize AdaptiveGridLayout::minimumSize() const {
    // The height follows the width through heightForWidth; a minimum as tall as one column would
    // leave the wide grid with empty space below it.
    const QMargins m = contentsMargins();
    int tallest = 0;
    for (const QLayoutItem* item : items_) tallest = std::max(tallest, item->minimumSize().height());
    return {minWidth_ + m.left() + m.right(), tallest + m.top() + m.bottom()};
}

QSize AdaptiveGridLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    // Prefers exactly three columns of the minimum width.
    const int width = 3 * minWidth_ + 2 * spacing_ + m.left() + m.right();
    return {width, heightForWidth(width)};
}

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
}

}  // namespace tolvane
