/*
 * Draws a faint full ring with a brighter arc over it, and turns the arc by a timer that advances
 * the angle and asks for a repaint. The timer is tied to the show and hide events, so a hidden
 * indicator costs no wake-ups.
 */
#include "app/views/toolkit/BusyIndicator.h"

#include <QPainter>

#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/Style.h"

namespace tolvane {

BusyIndicator::BusyIndicator(int side, QWidget* parent) : QWidget(parent), side_(side) {
    setFixedSize(side, side);
    setAccessibleName(tr("In progress"));
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 50 ms each make a turn in about 0.6 s.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(1.5, side_ / 8.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(Style::fg(Style::Level::quaternary, palette()), pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(Style::fg(Style::Level::secondary, palette()), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise in sixteenths of a degree.
    painter.drawArc(box, (90 - angle_) * 16, -100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The switch is read only here, so changing it affects an indicator the next time it is shown.
    if (Animations::enabled()) timer_.start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

}  // namespace tolvane
