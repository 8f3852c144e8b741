#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace tolvane {

// The symbols of the screens by their symbol names ("heart.fill"): the program's own monochrome
// drawings, tinted when drawn. A name without a drawing falls back to a desktop theme icon, else
// to a neutral placeholder. Names are looked up in a fixed table, never turned into paths.
class Symbols {
public:
    // Every name with a drawing of its own, sorted.
    static QStringList names();
    static bool exists(const QString& name);

    // The symbol `px` device-independent pixels square in `color`, for `devicePixelRatio`.
    static QPixmap pixmap(const QString& name, int px, const QColor& color, qreal devicePixelRatio = 1.0);
    // An icon that follows the palette: window text normally, highlighted text when selected, the
    // disabled text colour when disabled. A valid `color` fixes the colour of the normal mode.
    static QIcon icon(const QString& name, const QColor& color = QColor());

    // The desktop theme icon standing in for a symbol, or an empty text.
    static QString themeFallback(const QString& name);
};

}  // namespace tolvane
