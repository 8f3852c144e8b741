/*
 * Derives the fonts of the text styles from a base font by scaling its size and, for one style,
 * changing its weight. Everything else, such as the family, is carried over from the base.
 */
#include "app/views/toolkit/TextStyle.h"

#include <QApplication>

namespace tolvane {

// Each fraction is the style's size over a body of 13, so a base of 13 gives a title of 22 and a
// base of 26 one of 44.
qreal TextStyle::scale(Style style) {
    switch (style) {
        case Style::title:
            return 22.0 / 13.0;
        case Style::title2:
            return 17.0 / 13.0;
        case Style::title3:
            return 15.0 / 13.0;
        case Style::headline:
        case Style::body:
            return 1.0;
        case Style::callout:
            return 12.0 / 13.0;
        case Style::caption:
        case Style::caption2:
            return 10.0 / 13.0;
    }
    return 1.0;
}

QFont TextStyle::font(Style style) {
    return font(style, QApplication::font());
}

QFont TextStyle::font(Style style, const QFont& base) {
    QFont f = base;
    const qreal factor = scale(style);
    // A font set in pixels stays in pixels, so geometry-derived sizes are not rescaled by 96/72.
    if (base.pixelSize() > 0)
        f.setPixelSize(std::max(1, qRound(base.pixelSize() * factor)));
    else
        f.setPointSizeF(base.pointSizeF() * factor);
    // The headline has the body's size, so weight alone sets it apart.
    if (style == Style::headline) f.setWeight(QFont::DemiBold);
    return f;
}

}  // namespace tolvane
