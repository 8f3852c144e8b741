/*
 * Turns symbol names into tinted pixmaps and icons. Symbols::pixmap() looks in Qt's pixmap cache
 * first and on a miss has render() make the image from a bundled drawing, a theme icon or the
 * placeholder, in that order. The icon engine goes through the same function, so icons and
 * directly requested pixmaps share cache entries. The table of drawings is filled on first use and
 * does not change afterwards.
 */
#include "app/views/toolkit/Symbols.h"

#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSvgRenderer>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initSymbolResources() {
    // Resources linked in from a static library are not registered unless this macro runs.
    Q_INIT_RESOURCE(symbols);
}

namespace tolvane {

namespace {

const QString symbolFolder = QStringLiteral(":/symbols");

// The bundled drawings by name, read once from the resource folder.
const QHash<QString, QString>& drawings() {
    // A local static is filled once, even with several threads calling. The resources are
    // registered first, since the folder could otherwise list as empty.
    static const QHash<QString, QString> table = [] {
        initSymbolResources();
        QHash<QString, QString> t;
        const QDir dir(symbolFolder);
        for (const QString& file : dir.entryList({QStringLiteral("*.svg")}, QDir::Files)) {
            // Cuts off just ".svg", so "heart.fill.svg" is stored as "heart.fill"; cutting at the
            // first dot would leave "heart".
            t.insert(file.chopped(4), dir.filePath(file));
        }
        return t;
    }();
    return table;
}

QImage placeholder(int side, const QColor& color) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is drawn over it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = side * 0.2;
    QPen pen(color, std::max(1.0, side / 12.0));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.drawRoundedRect(QRectF(inset, inset, side - 2 * inset, side - 2 * inset), side * 0.12, side * 0.12);
    return image;
}

// `side` is in device pixels here; the caller sets the pixel ratio afterwards.
QImage render(const QString& name, int side, const QColor& color) {
    const auto& table = drawings();
    const auto found = table.constFind(name);
    if (found == table.cend()) {
        const QString fallback = Symbols::themeFallback(name);
        // Checked first, because a name the theme lacks would give an empty image instead of the
        // placeholder.
        if (!fallback.isEmpty() && QIcon::hasThemeIcon(fallback)) {
            // Theme icons come in their own colours; only their shape is kept.
            QImage image = QIcon::fromTheme(fallback)
                               .pixmap(side, side)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), color);
            return image;
        }
        return placeholder(side, color);
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(*found);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing's view box is stretched over the whole square, so a drawing that is not square
    // would be distorted.
    renderer.render(&p, QRectF(0, 0, side, side));
    // SourceIn takes the colour of the fill and the alpha of what is already there: an edge pixel
    // that is half covered gets the tint at half strength. The drawing's own colours are lost.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    return image;
}

// Stores only the name and the colour and settles the final colour on each draw, so an existing
// icon follows a later palette change.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString name, QColor color) : name_(std::move(name)), color_(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        const QPixmap pm = Symbols::pixmap(name_, side, colorFor(mode), dpr);
        // Centres the square in the given area: in one of 24×16 the side is 16 and the symbol
        // starts 4 to the right.
        const QRect target(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side,
                           side);
        painter->drawPixmap(target, pm);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        // No ratio is passed, so it defaults to 1 and `size` counts in pixels.
        return Symbols::pixmap(name_, std::min(size.width(), size.height()), colorFor(mode));
    }

    // Buttons skip drawing an icon that reports itself null, which the base class may do.
    bool isNull() override { return false; }
    // The copy belongs to the caller, as QIconEngine requires.
    QIconEngine* clone() const override { return new SymbolIconEngine(name_, color_); }
    QString key() const override { return QStringLiteral("tolvane-symbol"); }
    QString iconName() override { return name_; }

private:
    // An invalid `color_` means "use the window text"; a valid one has no effect on disabled or
    // selected icons.
    QColor colorFor(QIcon::Mode mode) const {
        const QPalette palette = QGuiApplication::palette();
        switch (mode) {
            case QIcon::Disabled:
                return palette.color(QPalette::Disabled, QPalette::WindowText);
            case QIcon::Selected:
                return palette.color(QPalette::Active, QPalette::HighlightedText);
            default:
                return color_.isValid() ? color_ : palette.color(QPalette::Active, QPalette::WindowText);
        }
    }

    QString name_;
    QColor color_;
};

}  // namespace

QStringList Symbols::names() {
    QStringList list = drawings().keys();
    // QHash returns its keys in no dependable order.
    list.sort();
    return list;
}

bool Symbols::exists(const QString& name) {
    return drawings().contains(name);
}

QPixmap Symbols::pixmap(const QString& name, int px, const QColor& color, qreal devicePixelRatio) {
    if (px <= 0) return QPixmap();
    // From here on sizes are in device pixels: 16 at ratio 1.5 gives 24. The lower bound keeps a
    // very small ratio from rounding to an empty image.
    const int side = std::max(1, qRound(px * devicePixelRatio));
    // The ratio is part of the key: 16 points at 2× and 32 points at 1× share a pixel size only.
    const QString key = QStringLiteral("tolvane-symbol:%1:%2:%3:%4")
                            .arg(name)
                            .arg(side)
                            .arg(color.rgba(), 8, 16)
                            .arg(devicePixelRatio);
    QPixmap cached;
    // The cache may drop entries at any time, so a miss is normal and simply renders the symbol
    // again.
    if (QPixmapCache::find(key, &cached)) return cached;
    QPixmap pm = QPixmap::fromImage(render(name, side, color));
    // Set before the insert, so that a pixmap found later already carries its ratio.
    pm.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon Symbols::icon(const QString& name, const QColor& color) {
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(name, color));
}

QString Symbols::themeFallback(const QString& name) {
    static const QHash<QString, QString> fallbacks{
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("play.circle.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("pause.circle.fill"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("forward.fill"), QStringLiteral("media-skip-forward")},
        {QStringLiteral("backward.fill"), QStringLiteral("media-skip-backward")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("view-fullscreen")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear")},
        {QStringLiteral("xmark"), QStringLiteral("window-close")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("dialog-information")},
    };
    return fallbacks.value(name);
}

}  // namespace tolvane
