/*
 * Draws a string at the largest pixel size that keeps it within a line limit, and elides the last
 * line when even the smallest size runs over. The preferred height and the painting use the same
 * size search and the same wrapping, so the height asked for matches what is drawn. No measurement
 * is kept between calls; a new text or font makes the parent layout ask again.
 */
#include "app/views/toolkit/FitLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace tolvane {

namespace {

// Measuring and painting must share this, or the drawn lines would differ from the counted ones. A
// word wider than the line is broken inside.
QTextOption wrapping() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

}  // namespace

FitLabel::FitLabel(int maxLines, qreal minimumScale, QWidget* parent)
    : QWidget(parent), maxLines_(maxLines), minimumScale_(minimumScale) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FitLabel::setText(const QString& text) {
    // Line breaks in outside text would count as lines of their own.
    QString flat = text;
    flat.replace(u'\n', u' ').replace(u'\r', u' ');
    // Compared after the breaks are replaced, so a text that differs only in those causes no new
    // layout pass.
    if (flat == text_) return;
    text_ = flat;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QFont FitLabel::fontAt(int pixelSize) const {
    QFont f = font();
    f.setPixelSize(pixelSize);
    return f;
}

int FitLabel::largest() const {
    // pixelSize() is -1 for a font set in points; its height in pixels stands in then.
    return font().pixelSize() > 0 ? font().pixelSize() : QFontMetrics(font()).height();
}

int FitLabel::smallest() const {
    // Rounded up, so the text stays at or above the scale: 15 px at 0.5 gives 7.5, hence 8.
    return std::max(1, static_cast<int>(std::ceil(largest() * minimumScale_)));
}

int FitLabel::lineCount(int width, int pixelSize) const {
    if (text_.isEmpty()) return 0;
    QTextLayout layout(text_, fontAt(pixelSize));
    layout.setTextOption(wrapping());
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width is what breaks the line, so it must come before the next createLine().
        line.setLineWidth(std::max(1, width));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// Tries each size downwards. The smallest is returned without a test, so the text may still take
// more than `maxLines_` lines there; paintEvent() then cuts it.
int FitLabel::fittedPixelSize(int width) const {
    for (int px = largest(); px > smallest(); --px)
        if (lineCount(width, px) <= maxLines_) return px;
    return smallest();
}

int FitLabel::heightForWidth(int width) const {
    const int px = fittedPixelSize(width);
    // An empty text counts no lines but keeps the height of one. The clamp needs `maxLines_` to be
    // at least 1.
    const int lines = std::clamp(lineCount(width, px), 1, maxLines_);
    return QFontMetrics(fontAt(px)).lineSpacing() * lines;
}

QSize FitLabel::sizeHint() const {
    const int width = std::max(200, std::min(QFontMetrics(font()).horizontalAdvance(text_) + 1, 2000));
    return {width, heightForWidth(width)};
}

QSize FitLabel::minimumSizeHint() const {
    return {0, QFontMetrics(fontAt(smallest())).lineSpacing()};
}

void FitLabel::paintEvent(QPaintEvent*) {
    if (text_.isEmpty()) return;
    const int px = fittedPixelSize(width());
    const QFont f = fontAt(px);
    const QFontMetrics metrics(f);
    QPainter painter(this);
    painter.setFont(f);
    painter.setPen(palette().color(QPalette::WindowText));

    QTextLayout layout(text_, f);
    layout.setTextOption(wrapping());
    layout.beginLayout();
    qreal y = 0;
    int drawn = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        line.setPosition(QPointF(0, y));
        y += metrics.lineSpacing();
        if (++drawn == maxLines_) break;
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const bool last = i == maxLines_ - 1;
        // Text left over after the last allowed line means it was cut; eliding starts from that
        // line's first character.
        if (last && line.textStart() + line.textLength() < text_.size()) {
            // The rest does not fit even at the smallest size: cut the last line.
            const QString rest = text_.mid(line.textStart());
            // drawText() takes a baseline and line.y() is the line's top, hence the ascent.
            painter.drawText(QPointF(0, line.y() + metrics.ascent()),
                             metrics.elidedText(rest, Qt::ElideRight, width()));
        } else {
            line.draw(&painter, QPointF(0, 0));
        }
    }
}

void FitLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateGeometry();
}

}  // namespace tolvane
