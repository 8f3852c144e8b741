/*
 * Paints a station's picture in one pass: it finds the logo's address, asks the cache for a pixmap
 * of the needed pixel size, then draws the monogram and the logo as the opacity demands. Nothing
 * is kept between calls, and the painter is handed back in the state it came in.
 */
#include "app/views/toolkit/StationIcon.h"

#include <QPainterPath>

#include "app/views/toolkit/LogoCache.h"
#include "app/views/toolkit/Monogram.h"

namespace tolvane {

QString StationIcon::logoAddress(const Station& station) {
    const auto url = station.faviconURL();
    return url ? QString::fromStdString(url->text) : QString();
}

void StationIcon::paintLogo(QPainter& painter, const QRectF& rect, const QPixmap& logo) {
    const qreal side = std::min(rect.width(), rect.height());
    painter.fillRect(rect, Qt::white);
    const QRectF box =
        rect.adjusted(insetFactor * side, insetFactor * side, -insetFactor * side, -insetFactor * side);
    // Only the proportions of the logo matter here: one of 200×100 in a box of 40×40 becomes
    // 40×20, and a smaller one is enlarged.
    const QSizeF fitted = logo.deviceIndependentSize().scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                        fitted.width(), fitted.height());
    painter.drawPixmap(target, logo, QRectF(logo.rect()));
}

void StationIcon::paint(QPainter& painter, const QRectF& rect, const Station& station, LogoCache* logos,
                        bool offline, qreal logoOpacity) {
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    QPixmap logo;
    if (logos && !offline) {
        const QString address = logoAddress(station);
        if (!address.isEmpty()) {
            const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            // The size inside the inset, in device pixels: a side of 40 at ratio 2 gives 40 × 0.88
            // × 2 = 70.4, so 70.
            const int pixels = qRound(side * (1 - 2 * insetFactor) * dpr);
            // Asked for before the opacity is looked at, so painting at opacity 0 still requests
            // the logo.
            logo = logos->logo(address, pixels);
            logo.setDevicePixelRatio(dpr);
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(square, cornerFactor * side, cornerFactor * side);
    // Intersecting keeps a clip the caller has already set.
    painter.setClipPath(clip, Qt::IntersectClip);
    // The monogram is left out only when a fully opaque logo will cover it.
    if (logo.isNull() || logoOpacity < 1.0)
        Monogram::paint(painter, square, QString::fromStdString(station.name));
    if (!logo.isNull() && logoOpacity > 0.0) {
        painter.setOpacity(painter.opacity() * std::min(1.0, logoOpacity));
        paintLogo(painter, square, logo);
    }
    painter.restore();
}

}  // namespace tolvane
