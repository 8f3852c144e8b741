/*
 * Renders the package's SVG symbols as single-colour pixmaps. names() lists the resource folder on
 * first use and has() looks names up in that set. pixmap() builds its path from a name found there
 * or from the fallback.
 */
#include "applist/MoreAppsSymbols.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>

namespace tolvane::moreapps::MoreAppsSymbols {

namespace {

const QString folder = QStringLiteral(":/applist/symbols/");

// The drawings built into the package, listed once; feed names are only ever looked up here.
const QSet<QString>& names() {
    static const QSet<QString> set = [] {
        QSet<QString> found;
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.svg")}, QDir::Files);
        // chopped(4) removes ".svg", so "app.fill.svg" is stored as "app.fill".
        for (const QString& file : files) found.insert(file.chopped(4));
        return found;
    }();
    return set;
}

}  // namespace

bool has(const QString& name) {
    return names().contains(name);
}

QPixmap pixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
    const QString known = has(name) ? name : QStringLiteral("app.fill");
    QSvgRenderer renderer(folder + known + QStringLiteral(".svg"));
    // Rounds up so that a fractional ratio doesn't lose an edge: 18 at 1.25 is 22.5, giving 23
    // pixels.
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // SourceIn keeps the drawing's alpha and replaces its colour, so the colours inside the SVG
    // don't matter.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

}  // namespace tolvane::moreapps::MoreAppsSymbols
