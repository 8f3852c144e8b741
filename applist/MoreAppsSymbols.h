#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace tolvane::moreapps::MoreAppsSymbols {

// Whether the package carries a drawing of that symbol (the program's set in resources/icons).
// Names are checked against the list of drawings before any path is made, as feed text reaches here.
bool has(const QString& name);

// The symbol drawn in one colour, `size` logical pixels square; an unknown name gives "app.fill".
QPixmap pixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio);

}  // namespace tolvane::moreapps::MoreAppsSymbols
