#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

#include "kit/query/MoodBoard.h"

namespace tolvane {

// A mood board as a large button: its symbol and station count over its title and subtitle, in
// white on a gradient through the board's colours, with rounded corners.
class BoardCard : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int padding = 14;
    static constexpr int radius = 14;
    static constexpr int minimumHeight = 120;
    static constexpr int symbolSide = 24;

    // "1 station", "%n stations".
    static QString stationsText(int64_t count);
    // The sRGB colour of a 0xRRGGBB value.
    static QColor color(uint32_t rgb);
    // `text` broken into at most `maxLines` lines of `width`, the last one elided when cut.
    static QStringList wrap(const QString& text, const QFont& font, int width, int maxLines);

    BoardCard(MoodBoard board, int64_t count, std::function<void()> action, QWidget* parent = nullptr);

    const MoodBoard& board() const { return board_; }
    int64_t count() const { return count_; }
    void setCount(int64_t count);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void refreshAccessibility();

    MoodBoard board_;
    int64_t count_;
};

}  // namespace tolvane
