/*
 * Paints a rounded, borderless background in the text colour at 0.12 × 0.5, or 6 %, of its
 * opacity.
 */
#include "app/views/toolkit/SearchCapsule.h"

#include <QPainter>

#include "app/views/toolkit/Style.h"

namespace tolvane {

void SearchCapsule::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Style::fg(Style::Level::quaternary, 0.5, palette()));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace tolvane
