/*
 * Derives the foreground colours from the palette's window text by lowering its opacity. The
 * shorter fg() overloads all end in the one that takes a factor, so the rule sits in one place.
 */
#include "app/views/toolkit/Style.h"

#include <QGuiApplication>

namespace tolvane {

qreal Style::opacity(Level level) {
    switch (level) {
        case Level::primary:
            return 0.85;
        case Level::secondary:
            return 0.55;
        case Level::tertiary:
            return 0.30;
        case Level::quaternary:
            return 0.12;
    }
    return 1.0;
}

QColor Style::fg(Level level) {
    return fg(level, QGuiApplication::palette());
}

QColor Style::fg(Level level, const QPalette& palette) {
    return fg(level, 1.0, palette);
}

QColor Style::fg(Level level, qreal factor, const QPalette& palette) {
    QColor c = palette.color(QPalette::WindowText);
    // The palette's own alpha is kept as a factor. The clamp matters for factors above 1: tertiary
    // at 4 would give 1.2.
    c.setAlphaF(std::clamp(c.alphaF() * opacity(level) * factor, 0.0, 1.0));
    return c;
}

bool Style::isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

}  // namespace tolvane
