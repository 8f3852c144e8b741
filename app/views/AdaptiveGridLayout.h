#pragma once

#include <QLayout>
#include <QList>

namespace tolvane {

// A grid of as many columns as fit the width, each at least `minimumColumnWidth` wide and all
// widened equally to fill it. Items take their column's width (up to their maximum, centred) and
// rows are as high as their highest item.
class AdaptiveGridLayout : public QLayout {
public:
    AdaptiveGridLayout(int minimumColumnWidth, int columnSpacing, int rowSpacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    // At least one column.
    static int columnsFor(int width, int minimumColumnWidth, int columnSpacing);
    // For the width the layout was last given.
    int columns() const { return columns_; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (when `apply`) and returns the height they take.
    int arrange(const QRect& rect, bool apply);

    QList<QLayoutItem*> items_;
    int minimumColumnWidth_;
    int columnSpacing_;
    int rowSpacing_;
    int columns_ = 1;
};

}  // namespace tolvane
