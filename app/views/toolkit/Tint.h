#pragma once

#include <QColor>
#include <QPalette>

#include <functional>
#include <optional>

namespace tolvane {

// The tint of the screens: the accent colour of the current theme, or the platform's highlight
// colour for the theme that has none of its own.
class Tint {
public:
    // Gives the current theme's accent, or nothing for the platform's own colour. The shell
    // installs one that reads the model's theme; tests install their own.
    using AccentSource = std::function<std::optional<QColor>()>;

    static void setAccentSource(AccentSource source);
    static QColor color();
    static QColor color(const QPalette& platform);
    // `palette` with its highlight set to the tint, for the shell to apply on a theme change.
    static QPalette applied(QPalette palette);
};

}  // namespace tolvane
