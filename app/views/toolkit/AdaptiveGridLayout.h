#pragma once

#include <QLayout>
#include <QList>

namespace tolvane {

// A grid with as many columns as fit: each column at least `minWidth` wide, at most `maxWidth`,
// `spacing` apart; the shown items fill it row by row, each as wide as its column (up to its own
// maximum) and centred in it. A row is as tall as its tallest item at that width; rows stand
// `rowSpacing` apart.
class AdaptiveGridLayout : public QLayout {
public:
    AdaptiveGridLayout(int minWidth, int maxWidth, int spacing, int rowSpacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    // How many columns of at least `minWidth` fit in `width`; never fewer than one.
    static int columnCount(int width, int minWidth, int spacing);
    // The width of each of `columns` columns sharing `width`, capped at `maxWidth`.
    static int columnWidth(int width, int columns, int maxWidth, int spacing);

    int columns(int width) const { return columnCount(width, minWidth_, spacing_); }
    // For the width the layout was last given.
    int columns() const { return columns_; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect`, moving them only when `apply`; returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int minWidth_;
    int maxWidth_;
    int spacing_;
    int rowSpacing_;
    mutable int columns_ = 1;
};

}  // namespace tolvane
