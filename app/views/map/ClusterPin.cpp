/*
 * Draws the round pin of a map cluster as an image and supplies its texts. The station count
 * drives the diameter, the short label and the spoken label, and rendering combines the first two
 * with a shadow, a fill and a white border.
 */
#include "app/views/map/ClusterPin.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "app/views/toolkit/Counts.h"

namespace tolvane {

// Thousands are cut, not rounded: 999 stays 999, while 1999 gives 1k.
QString ClusterPin::label(int64_t count) {
    if (count < 1000) return QString::number(count);
    return QString::number(count / 1000) + QLatin1Char('k');
}

// The square root makes the size grow ever more slowly: 1 station gives 24.2 and 100 give 44,
// before the cap.
double ClusterPin::diameter(int64_t count) {
    return std::min(std::sqrt(static_cast<double>(count)) * 2.2 + 22, maxDiameter);
}

// The title is filled in last, so a percent sign in it is not taken for a placeholder.
QString ClusterPin::accessibleLabel(const QString& title, int64_t count) {
    return countedText("MapBrowseView", QT_TRANSLATE_NOOP("MapBrowseView", "%1, %n station"),
                       QT_TRANSLATE_NOOP("MapBrowseView", "%1, %n stations"), count)
        .arg(title);
}

QImage ClusterPin::render(int64_t count, bool selected, const QColor& accent, double devicePixelRatio) {
    const double d = diameter(count);
    const double side = std::ceil(d + 2 * imageMargin);
    QImage image(QSize(std::ceil(side * devicePixelRatio), std::ceil(side * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that all drawing below uses logical units whatever the
    // ratio.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(side / 2, side / 2);
    const double r = d / 2;

    // A soft shadow: the circle's shape fading out over the blur radius.
    QRadialGradient shadow(c + shadowOffset, r + shadowRadius);
    // The share of the gradient's radius that stays at full strength; the clamp keeps the stop
    // valid when the blur is wider than the circle.
    const double inner = std::max(0.0, (r - shadowRadius) / (r + shadowRadius));
    shadow.setColorAt(0, QColor(0, 0, 0, std::lround(255 * shadowOpacity)));
    shadow.setColorAt(inner, QColor(0, 0, 0, std::lround(255 * shadowOpacity)));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(c + shadowOffset, r + shadowRadius, r + shadowRadius);

    QColor fill = accent;
    fill.setAlphaF(fillOpacity(selected));
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
    const double border = borderWidth(selected);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, border));
    // A pen straddles its path, so the path is drawn in by half the border and the outer edge
    // lands exactly on the radius.
    p.drawEllipse(c, r - border / 2, r - border / 2);

    // Sizes here are in device-independent pixels, as the pin's diameter is. No rounded system
    // face on Linux: the bold UI face, whose digits are tabular already.
    QFont font;
    font.setPixelSize(std::lround(labelSize));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(c.x() - r, c.y() - r, d, d), Qt::AlignCenter, label(count));
    return image;
}

}  // namespace tolvane
