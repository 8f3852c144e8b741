/*
 * Draws a genre tag and its station count as one capsule-shaped button whose text size reflects
 * the count. The count sets the font, the font sets the size hint, and painting and hit testing
 * both use the capsule that fills the widget. A change of the application font runs the same path
 * again, so text and size stay in step.
 */
#include "app/views/discover/GenreButton.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "app/views/discover/BoardCard.h"
#include "app/views/toolkit/Style.h"

namespace tolvane {

namespace {
// The size of the body text, which the application font stands for.
constexpr qreal bodySize = 13.0;
}  // namespace

// 40 stations give 13, 120 give 15, and from 240 on the size stays at 18.
qreal GenreButton::fontSize(int64_t count) {
    return 12.0 + std::min(double(count) / 40.0, 6.0);
}

GenreButton::GenreButton(const QString& tag, int64_t count, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), tag_(tag), count_(count) {
    setObjectName(QStringLiteral("genre-") + tag);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("%1, %2").arg(tag_, BoardCard::stationsText(count_)));
    applyFont();
    if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void GenreButton::applyFont() {
    // Scaled from the application font like the other text styles, so it follows the user's size.
    const QFont base = QApplication::font();
    QFont f = base;
    // With 120 stations the factor is 15 / 13, so a 10-point application font becomes about 11.5
    // points.
    const qreal factor = fontSize(count_) / bodySize;
    // A QFont holds its size in pixels or in points and reports -1 for the other, so the scaling
    // has to use the unit of the base font.
    if (base.pixelSize() > 0)
        f.setPixelSize(std::max(1, qRound(base.pixelSize() * factor)));
    else
        f.setPointSizeF(base.pointSizeF() * factor);
    setFont(f);
}

QSize GenreButton::sizeHint() const {
    const QFontMetricsF fm(font());
    const qreal text = fm.horizontalAdvance(tag_) + gap + fm.horizontalAdvance(QString::number(count_));
    return {qCeil(text) + 2 * horizontalPadding, qCeil(fm.height()) + 2 * verticalPadding};
}

// Presses in the corners outside the rounded ends do not count.
bool GenreButton::hitButton(const QPoint& pos) const {
    QPainterPath capsule;
    const QRectF r = rect();
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return capsule.contains(QPointF(pos));
}

void GenreButton::changeEvent(QEvent* event) {
    // applyFont() sets a font, which comes back here as a FontChange; that makes the layout ask
    // for the new sizeHint().
    if (event->type() == QEvent::ApplicationFontChange) applyFont();
    if (event->type() == QEvent::FontChange) updateGeometry();
    QAbstractButton::changeEvent(event);
}

void GenreButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const QRectF r = rect();
    if (isDown()) p.setOpacity(0.7);
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, Style::fg(Style::Level::quaternary, 0.6, pal));
    if (hasFocus()) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 2.0));
        // Half of the 2-wide pen falls outside its path, so the ring runs 1 pixel further in to
        // stay whole.
        const QRectF ring = r.adjusted(1, 1, -1, -1);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    const QFontMetricsF fm(font());
    const QRectF inner = r.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    p.setFont(font());
    p.setPen(Style::fg(Style::Level::primary, pal));
    p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tag_);
    p.setPen(Style::fg(Style::Level::secondary, pal));
    p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(count_));
}

}  // namespace tolvane
