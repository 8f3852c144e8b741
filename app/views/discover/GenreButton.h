#pragma once

#include <QAbstractButton>
#include <QString>

#include <cstdint>
#include <functional>

namespace tolvane {

// A genre tag with its number of stations in a capsule; its text grows with the count.
class GenreButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 5;
    static constexpr int gap = 4;

    // The label's size in points: 12, plus one point per 40 stations, at most 6 more.
    static qreal fontSize(int64_t count);

    GenreButton(const QString& tag, int64_t count, std::function<void()> action, QWidget* parent = nullptr);

    QString tag() const { return tag_; }
    int64_t count() const { return count_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void changeEvent(QEvent* event) override;

private:
    void applyFont();

    QString tag_;
    int64_t count_;
};

}  // namespace tolvane
