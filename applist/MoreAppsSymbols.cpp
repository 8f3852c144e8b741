#include "applist/MoreAppsSymbols.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>

namespace tolvane::moreapps::MoreAppsSymbols {

namespace {

const QSet<QString>& names() {
    static const QSet<QString> set = {
        QStringLiteral("app.fill"),
        QStringLiteral("arrow.up.forward.app"),
        QStringLiteral("square.grid.2x2.fill"),
        QStringLiteral("dot.radiowaves.left.and.right"),
        QStringLiteral("globe"),
        QStringLiteral("music.note"),
    };
    return set;
}

}  // namespace

bool has(const QString& name) {
    return names().contains(name);
}

QPixmap pixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
    const QString known = has(name) ? name : QStringLiteral("app.fill");
    QSvgRenderer renderer(QStringLiteral(":/applist/symbols/") + known + QStringLiteral(".svg"));
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

}  // namespace tolvane::moreapps::MoreAppsSymbols
