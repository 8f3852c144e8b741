#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

#include <cstdint>

namespace tolvane {

// The round pin of a station cluster on the map: its label, size and look.
class ClusterPin {
public:
    // The count below 1000, else whole thousands and "k" (1999 → "1k"); never localised.
    static QString label(int64_t count);
    // min(√count × 2.2 + 22, 54) points.
    static double diameter(int64_t count);
    static constexpr double maxDiameter = 54;
    static double fillOpacity(bool selected) { return selected ? 1.0 : 0.85; }
    // The white border inside the circle's edge.
    static double borderWidth(bool selected) { return selected ? 3.0 : 1.5; }
    static constexpr double shadowOpacity = 0.25;
    static constexpr double shadowRadius = 2;
    static constexpr QPointF shadowOffset{0, 1};
    static constexpr double labelSize = 11;
    // "Berlin, 12 stations"
    static QString accessibleLabel(const QString& title, int64_t count);

    // The pin with its shadow, centred in the returned image, at the given device pixel ratio.
    static QImage render(int64_t count, bool selected, const QColor& accent, double devicePixelRatio);
    // The margin around the circle that the shadow needs, in points.
    static constexpr double imageMargin = shadowRadius + 2;
};

}  // namespace tolvane
