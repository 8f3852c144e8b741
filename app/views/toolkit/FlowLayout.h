#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

namespace tolvane {

// Places its items left to right at their ideal sizes and starts a new line when the next one
// would pass the right edge. Lines are top-aligned; the gap (`spacing`) stands only between
// neighbours and between lines; the first item of a line never wraps; items are never compressed.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    // The size asked for by items of `sizes` against a proposed width (none: unbounded).
    static QSize measure(const QList<QSize>& sizes, int spacing, std::optional<int> width);
    // Where the items go inside `bounds`.
    static QList<QRect> place(const QList<QSize>& sizes, const QRect& bounds, int spacing);

    int spacing() const override { return spacing_; }
    void setSpacing(int spacing) override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // The ideal sizes of the items that take part (hidden widgets do not).
    QList<QSize> itemSizes() const;

    QList<QLayoutItem*> items_;
    int spacing_;
};

}  // namespace tolvane
