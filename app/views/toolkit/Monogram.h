#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <cstdint>

namespace tolvane {

// The colour hash of a name: h := seed, then h := h × 31 + scalar for every Unicode scalar,
// wrapping in 64 bits. Stable across runs and machines.
int64_t stableNameHash(int64_t seed, const QString& name);

// The fallback picture of a station: a tile in a colour of its name with its initials.
class Monogram {
public:
    static constexpr qreal cornerFactor = 0.22;
    static constexpr qreal initialsFactor = 0.38;

    // At most two initials, upper-cased: the first characters of the first two words that begin
    // with a letter or a number. Empty when there are none.
    static QString initials(const QString& name);
    // The text on the tile: the initials, or "♪" when there are none.
    static QString tileText(const QString& name);
    // The tile's hue in [0, 1): the hash's magnitude modulo 360, over 360.
    static qreal hue(const QString& name);
    static qreal hueOfHash(int64_t hash);
    static QColor topColor(const QString& name);
    static QColor bottomColor(const QString& name);

    // The tile filling `rect`, corner radius 0.22 of its side.
    static void paint(QPainter& painter, const QRectF& rect, const QString& name);
};

}  // namespace tolvane
