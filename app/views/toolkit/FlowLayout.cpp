/*
 * Wraps items into lines as text wraps words. measure() and place() walk the sizes with the same
 * line-break rule, so the height reported for a width is the one the placed lines take; a change
 * to one walk must be made in the other. Hidden items are left out before either walk. The layout
 * owns its items until takeAt() hands them back.
 */
#include "app/views/toolkit/FlowLayout.h"

#include <QWidget>

#include <limits>

namespace tolvane {

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

QSize FlowLayout::measure(const QList<QSize>& sizes, int spacing, std::optional<int> width) {
    const qint64 maxWidth = width ? *width : std::numeric_limits<int>::max();
    // Summed in 64 bits, so a long unbounded row does not overflow before it is compared with
    // `maxWidth`. Three 40 × 20 items with spacing 10 in width 100: the third would end at 140, so
    // it wraps, and the result is 90 × 50.
    qint64 x = 0, lineHeight = 0, above = 0, widest = 0;
    for (const QSize& size : sizes) {
        if (x > 0 && x + size.width() > maxWidth) {
            above += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        // Taken before the gap is added, so spacing after a line's last item does not count.
        widest = std::max(widest, x + size.width());
        x += size.width() + spacing;
        lineHeight = std::max<qint64>(lineHeight, size.height());
    }
    return {int(std::min(maxWidth, widest)), int(above + lineHeight)};
}

QList<QRect> FlowLayout::place(const QList<QSize>& sizes, const QRect& bounds, int spacing) {
    QList<QRect> rects;
    rects.reserve(sizes.size());
    // The right edge as a coordinate, not QRect::right() (which is one pixel short).
    const int maxX = bounds.x() + bounds.width();
    int x = bounds.x(), y = bounds.y(), lineHeight = 0;
    for (const QSize& size : sizes) {
        // An item wider than the bounds stays at the start of its line; without the first test it
        // would leave an empty line above it.
        if (x > bounds.x() && x + size.width() > maxX) {
            y += lineHeight + spacing;
            x = bounds.x();
            lineHeight = 0;
        }
        rects.append(QRect(QPoint(x, y), size));
        x += size.width() + spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return rects;
}

void FlowLayout::setSpacing(int spacing) {
    spacing_ = spacing;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

QList<QSize> FlowLayout::itemSizes() const {
    QList<QSize> sizes;
    sizes.reserve(items_.size());
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty()) sizes.append(item->sizeHint());
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // Margins wider than the proposed width would otherwise make the inner width negative.
    const int inner = std::max(0, width - m.left() - m.right());
    return measure(itemSizes(), spacing_, inner).height() + m.top() + m.bottom();
}

QSize FlowLayout::minimumSize() const {
    QSize widest(0, 0);
    // The narrowest arrangement has one item per line, so the widest item sets the width. The
    // height covers only the tallest item; that of further lines comes from heightForWidth().
    for (const QSize& size : itemSizes()) widest = widest.expandedTo(size);
    const QMargins m = contentsMargins();
    return widest.grownBy(m);
}

QSize FlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    return measure(itemSizes(), spacing_, std::nullopt).grownBy(m);
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect bounds = contentsRect();
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty()) shown.append(item);
    }
    // itemSizes() skips the same items as the loop above, in the same order, so `rects[i]` belongs
    // to `shown[i]`. Both filters must change together.
    const QList<QRect> rects = place(itemSizes(), bounds, spacing_);
    for (qsizetype i = 0; i < shown.size(); ++i) shown[i]->setGeometry(rects[i]);
}

}  // namespace tolvane
