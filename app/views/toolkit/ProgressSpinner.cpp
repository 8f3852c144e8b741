/*
 * Draws a faint ring with a stronger arc over it, turned by a timer that runs only between a show
 * and a hide event. A tick merely advances the angle and asks for a repaint; the drawing itself
 * happens in the paint handler.
 */
#include "app/views/toolkit/ProgressSpinner.h"

#include <QPainter>

#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/Style.h"

namespace tolvane {

ProgressSpinner::ProgressSpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAccessibleName(tr("In progress"));
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // At 50 ms a tick, steps of 30 degrees make a full turn in 12 ticks, or 0.6 s.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal width = 2.0;
    // The stroke reaches half its width to either side of the outline, so without an inset the
    // widget's edge would clip it.
    const QRectF ring = QRectF(rect()).adjusted(width, width, -width, -width);
    p.setPen(QPen(Style::fg(Style::Level::quaternary, palette()), width));
    p.drawEllipse(ring);
    QPen arc(Style::fg(Style::Level::secondary, palette()), width);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt counts angles anticlockwise in sixteenths of a degree.
    p.drawArc(ring, (90 - angle_) * 16, -100 * 16);
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (Animations::enabled()) timer_.start();
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

}  // namespace tolvane
