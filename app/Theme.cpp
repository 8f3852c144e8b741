/*
 * Looks up theme data in one fixed table. A theme's enum value is its row index, so the accessors
 * index the table directly, while fromRawValue goes the other way by comparing text. The accent of
 * the system theme is the exception: it comes from the application's palette.
 */
#include "app/Theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>

namespace tolvane {

namespace {

struct Row {
    const char* raw;
    const char* title;
    QRgb accent;
    QRgb first;
    QRgb second;
};

// Rows must stay in the order of Theme::Case: ocean has the value 3 and reads the fourth row. The
// 0 accent of the first row is never used, as accent() returns before reaching it.
constexpr Row rows[] = {
    {"system", QT_TRANSLATE_NOOP("Theme", "Classic"), 0, qRgb(58, 28, 50), qRgb(20, 18, 28)},
    {"midnight", QT_TRANSLATE_NOOP("Theme", "Midnight"), qRgb(140, 124, 255), qRgb(30, 27, 75),
     qRgb(11, 10, 26)},
    {"sunset", QT_TRANSLATE_NOOP("Theme", "Sunset"), qRgb(255, 122, 69), qRgb(122, 46, 28), qRgb(36, 16, 26)},
    {"ocean", QT_TRANSLATE_NOOP("Theme", "Ocean"), qRgb(31, 162, 200), qRgb(11, 79, 108), qRgb(6, 26, 38)},
    {"forest", QT_TRANSLATE_NOOP("Theme", "Forest"), qRgb(63, 166, 107), qRgb(31, 77, 51), qRgb(10, 26, 18)},
    {"tape", QT_TRANSLATE_NOOP("Theme", "Cassette"), qRgb(217, 164, 65), qRgb(90, 69, 32), qRgb(28, 21, 11)},
};

}  // namespace

const std::array<Theme, 6>& Theme::all() {
    static const std::array<Theme, 6> themes{system, midnight, sunset, ocean, forest, tape};
    return themes;
}

std::optional<Theme> Theme::fromRawValue(const QString& raw) {
    for (const Theme theme : all())
        if (raw == QLatin1String(rows[theme.value].raw)) return theme;
    return std::nullopt;
}

QString Theme::rawValue() const {
    return QString::fromLatin1(rows[value].raw);
}

QString Theme::title() const {
    // The table only marks titles for translation; they are translated here on each call, so the
    // context must stay "Theme" in both places.
    return QCoreApplication::translate("Theme", rows[value].title);
}

QColor Theme::accent() const {
    if (value == system) return QGuiApplication::palette().color(QPalette::Highlight);
    return QColor::fromRgb(rows[value].accent);
}

std::array<QColor, 2> Theme::gradient() const {
    return {QColor::fromRgb(rows[value].first), QColor::fromRgb(rows[value].second)};
}

}  // namespace tolvane
