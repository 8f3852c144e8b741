#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>

#include "kit/station/Station.h"

namespace tolvane {

class LogoCache;

// The square picture of a station: its logo on a white tile when the directory gives an HTTPS
// address for one and it has loaded, otherwise its monogram. Stateless, for item delegates;
// StationIconWidget is the single-icon form.
class StationIcon {
public:
    static constexpr qreal cornerFactor = 0.22;
    static constexpr qreal insetFactor = 0.06;

    // The logo address to load, or an empty text when there is none (not https, unparseable).
    static QString logoAddress(const Station& station);

    // Draws the icon into `rect` (a square). Online with an HTTPS logo address, asks `logos` for
    // the logo (which starts its one load) and draws it, faded in by `logoOpacity`, over the
    // monogram; offline or without a cache, the monogram alone and no request.
    static void paint(QPainter& painter, const QRectF& rect, const Station& station, LogoCache* logos,
                      bool offline, qreal logoOpacity = 1.0);
    // Draws a loaded logo: fitted, inset by 0.06 of the side, on a white tile.
    static void paintLogo(QPainter& painter, const QRectF& rect, const QPixmap& logo);
};

}  // namespace tolvane
