/*
 * Sizes, hit-tests and paints a capsule button. The title, the symbol and the removable flag are
 * its own fields, while the selected state is the base button's checked state. Setters that change
 * the content ask for a new layout as well as a repaint, because the size hint depends on it.
 * sizeHint and paintEvent add up the same paddings, gaps and symbol side, so a change to one needs
 * the matching change in the other.
 */
#include "app/views/toolkit/Chip.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

namespace {
const QString removeSymbol = QStringLiteral("xmark");
}

Chip::Chip(const QString& title, const QString& symbol, bool selected, bool removable,
           std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), title_(title), symbol_(symbol), removable_(removable) {
    // Checkable only so that the selected state can be stored; the empty nextCheckState keeps a
    // click from toggling it.
    setCheckable(true);
    setChecked(selected);
    setFont(TextStyle::font(TextStyle::Style::callout));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setProperty("symbol", symbol_);
    // With no action nothing is connected, and the owner can still listen to clicked().
    if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    refreshAccessibility();
}

void Chip::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    refreshAccessibility();
    updateGeometry();
    update();
}

void Chip::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    // Mirrors the constructor's property, which has to follow symbol_ on each change.
    setProperty("symbol", symbol_);
    updateGeometry();
    update();
}

void Chip::setSelected(bool selected) {
    setChecked(selected);
    update();
}

void Chip::setRemovable(bool removable) {
    if (removable == removable_) return;
    removable_ = removable;
    refreshAccessibility();
    updateGeometry();
    update();
}

void Chip::refreshAccessibility() {
    // The title is kept apart from QAbstractButton's text, which would turn "&" into a mnemonic.
    setAccessibleName(title_);
    setAccessibleDescription(removable_ ? tr("Removes this filter") : QString());
}

int Chip::symbolSide() const {
    return qRound(0.8 * fontMetrics().height());
}

QSize Chip::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    const int side = symbolSide();
    // Rounded up from the fractional advance, so the title is never cut at its own width.
    int width = 2 * horizontalPadding + qCeil(QFontMetricsF(font()).horizontalAdvance(title_));
    // With a title 50 wide and a symbol side of 13 the width is 70 for the title alone, 87 with a
    // symbol and 104 when also removable.
    if (!symbol_.isEmpty()) width += side + gap;
    if (removable_) width += gap + side;
    const int height = std::max(fm.height(), side) + 2 * verticalPadding;
    return {width, height};
}

// Lets a layout squeeze the chip to twice its height, where the title is elided; a chip whose full
// width is smaller keeps that width.
QSize Chip::minimumSizeHint() const {
    const QSize hint = sizeHint();
    return {std::min(hint.width(), hint.height() * 2), hint.height()};
}

// Clicks in the corners outside the rounded ends don't count, so the clickable area matches the
// painted one.
bool Chip::hitButton(const QPoint& pos) const {
    QPainterPath capsule;
    const QRectF r = rect();
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return capsule.contains(QPointF(pos));
}

void Chip::changeEvent(QEvent* event) {
    // Both the title width and the symbol side come from the font, so the old size hint no longer
    // holds.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QAbstractButton::changeEvent(event);
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const QColor tint = Tint::color(pal);
    const QRectF r = rect();
    const qreal radius = r.height() / 2;
    if (isDown()) p.setOpacity(0.7);
    // Set after the pressed opacity and replaces it rather than multiplying with it.
    if (!isEnabled()) p.setOpacity(0.5);

    QPainterPath capsule;
    capsule.addRoundedRect(r, radius, radius);
    QColor fill = tint;
    if (isSelected())
        fill.setAlphaF(0.22f);
    else
        fill = Style::fg(Style::Level::quaternary, 0.6, pal);
    p.fillPath(capsule, fill);
    if (isSelected()) {
        // Stroked inside the edge: the pen's centre runs half its width in.
        p.setPen(QPen(tint, 1.0));
        p.setBrush(Qt::NoBrush);
        const QRectF inner = r.adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    }
    if (hasFocus()) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 2.0));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide, so an inset of 1 keeps the whole ring inside the widget.
        const QRectF ring = r.adjusted(1, 1, -1, -1);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }

    const int side = symbolSide();
    const qreal dpr = devicePixelRatioF();
    const QColor primary = Style::fg(Style::Level::primary, pal);
    qreal x = horizontalPadding;
    const qreal right = r.width() - horizontalPadding;
    const auto drawSymbol = [&](const QString& name, const QColor& color, qreal at) {
        // The pixmap is asked for at the screen's pixel ratio, while side stays in logical pixels.
        const QPixmap pm = Symbols::pixmap(name, side, color, dpr);
        p.drawPixmap(QPointF(at, (r.height() - side) / 2.0), pm);
    };
    if (!symbol_.isEmpty()) {
        drawSymbol(symbol_, primary, x);
        x += side + gap;
    }
    // Continues the 104 wide example: x is 27 after the symbol, right is 94 and titleRight is 77,
    // which leaves the 50 the title needs.
    const qreal titleRight = removable_ ? right - side - gap : right;
    const qreal available = std::max(0.0, titleRight - x);
    p.setFont(font());
    p.setPen(primary);
    // The extra half pixel keeps rounding from eliding a title that just fits; the rectangle below
    // is one pixel wider for the same reason.
    const QString shown = QFontMetricsF(font()).elidedText(title_, Qt::ElideRight, available + 0.5);
    p.drawText(QRectF(x, 0, available + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               shown);
    if (removable_) drawSymbol(removeSymbol, Style::fg(Style::Level::secondary, pal), right - side);
}

}  // namespace tolvane
