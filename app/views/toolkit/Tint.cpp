/*
 * Finds the tint by asking the installed source on every call and otherwise takes the palette's
 * highlight, so no colour is stored here that could go stale.
 */
#include "app/views/toolkit/Tint.h"

#include <QGuiApplication>

namespace tolvane {

namespace {
Tint::AccentSource& accentSource() {
    // Empty until a source is set, which color() tests before calling it.
    static Tint::AccentSource source;
    return source;
}
}  // namespace

void Tint::setAccentSource(AccentSource source) {
    accentSource() = std::move(source);
}

QColor Tint::color() {
    return color(QGuiApplication::palette());
}

QColor Tint::color(const QPalette& platform) {
    if (const auto& source = accentSource()) {
        // An absent accent and an invalid colour both fall through to the platform's highlight.
        if (const auto accent = source(); accent && accent->isValid()) return *accent;
    }
    return platform.color(QPalette::Active, QPalette::Highlight);
}

QPalette Tint::applied(QPalette palette) {
    const QColor tint = color(palette);
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Highlight, tint);
    return palette;
}

}  // namespace tolvane
