#pragma once

#include <QColor>
#include <QPalette>

namespace tolvane {

// The hierarchical foreground styles: the palette's text colour at falling opacities.
class Style {
public:
    enum class Level { primary, secondary, tertiary, quaternary };

    static qreal opacity(Level level);
    // The application palette's when none is given.
    static QColor fg(Level level);
    static QColor fg(Level level, const QPalette& palette);
    // The style's colour with its opacity multiplied by `factor` ("quaternary fill at 0.6").
    static QColor fg(Level level, qreal factor, const QPalette& palette);
    // Dark when the window background is darker than its text.
    static bool isDark(const QPalette& palette);
};

}  // namespace tolvane
