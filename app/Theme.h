#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tolvane {

// The user's colouring: an accent for tints and a dark two-colour gradient for backgrounds.
struct Theme {
    enum Case { system, midnight, sunset, ocean, forest, tape };

    Case value = system;

    constexpr Theme() = default;
    constexpr Theme(Case c) : value(c) {}

    static const std::array<Theme, 6>& all();
    // Exactly one of the six raw values, case-sensitive.
    static std::optional<Theme> fromRawValue(const QString& raw);
    QString rawValue() const;
    QString title() const;
    // For `system` the desktop's highlight colour, read each time.
    QColor accent() const;
    // First colour, then second.
    std::array<QColor, 2> gradient() const;

    friend constexpr bool operator==(Theme, Theme) = default;
};

}  // namespace tolvane
