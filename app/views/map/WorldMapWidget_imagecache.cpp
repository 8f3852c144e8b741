// The images of the pins and titles, drawn once and kept: in a frame while it has time, otherwise
// off the UI thread; and the pins cut back to their own side, once per scale.

#include "app/views/map/WorldMapWidget.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#include "app/views/map/ClusterPin.h"

namespace tolvane {

namespace {

constexpr double titleMaxWidth = 160;
constexpr double titleHalo = 2;
constexpr int imageCacheLimit = 4000;
// How long a frame may spend drawing pin and title images it lacks; the rest come from a thread.
constexpr int imageMillisecondsPerFrame = 6;

}  // namespace

QString WorldMapWidget::pinKey(int64_t count, bool selected, const QColor& accent) {
    // The tint can change with the theme without a palette change reaching this widget.
    return ClusterPin::label(count) + (selected ? QLatin1Char('s') : QLatin1Char('n')) +
           QString::number(accent.rgba(), 16);
}

bool WorldMapWidget::frameHasTime() const {
    return !frameClock_.isValid() || frameClock_.elapsed() < imageMillisecondsPerFrame;
}

QImage WorldMapWidget::pinImage(int64_t count, bool selected, const QColor& accent) {
    const QString key = pinKey(count, selected, accent);
    auto found = pinImages_.constFind(key);
    if (found != pinImages_.constEnd()) return *found;
    if (!frameHasTime()) {
        prepareImages();
        return {};
    }
    if (pinImages_.size() > imageCacheLimit) pinImages_.clear();
    return *pinImages_.insert(key, ClusterPin::render(count, selected, accent, devicePixelRatioF()));
}

PinLayer::Item WorldMapWidget::cutPin(size_t index, const PinLayer::Item& pin, const QPolygonF& worldArea) {
    const double pixelRatio = pin.image.devicePixelRatio();
    const QPointF at = pin.topLeft * pixelRatio;
    const QPointF wholePixels(std::floor(at.x()), std::floor(at.y()));
    const QPointF phase = at - wholePixels;
    // Within a thousandth of a pixel of where it was cut, a pin is drawn as it was.
    const auto samePhase = [&](QPointF other) {
        return std::abs(other.x() - phase.x()) < 1e-3 && std::abs(other.y() - phase.y()) < 1e-3;
    };
    CutPin& cut = cutPins_[index];
    const bool kept = !cut.item.image.isNull() && cut.pinImage == pin.image.cacheKey() &&
                      cut.seamWidth == pin.seamWidth && cut.worldArea == worldArea;
    // A drag stopped at the world's edge or a resize moves every pin by part of a pixel at once:
    // while the frame has no time to cut them again, the pins cut before stand in at the nearest
    // whole pixel.
    if (!kept || (!samePhase(cut.phase) && frameHasTime()))
        cut = {PinLayer::cut(pin), pin.image.cacheKey(), worldArea, pin.seamWidth, wholePixels, phase};
    else if (!samePhase(cut.phase))
        cutPinsBehind_ = true;
    PinLayer::Item item = cut.item;
    const QPointF moved = at - (cut.wholePixels + cut.phase);
    item.topLeft += QPointF(std::round(moved.x()), std::round(moved.y())) / pixelRatio;
    return item;
}

QFont WorldMapWidget::titleFont() const {
    QFont font = this->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSizeF WorldMapWidget::titleSide(const QString& title, const QFont& font) {
    const QFontMetricsF metrics(font);
    const QString text = metrics.elidedText(title, Qt::ElideRight, titleMaxWidth);
    return {std::ceil(metrics.horizontalAdvance(text) + 2 * titleHalo),
            std::ceil(metrics.height() + 2 * titleHalo)};
}

QImage WorldMapWidget::renderTitle(const QString& title, const QFont& font, const Colors& c,
                                   double pixelRatio) {
    const QFontMetricsF metrics(font);
    const QString text = metrics.elidedText(title, Qt::ElideRight, titleMaxWidth);
    const QSizeF side = titleSide(title, font);
    QImage image((side * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addText(QPointF(titleHalo, titleHalo + metrics.ascent()), font, text);
    p.strokePath(path, QPen(c.halo, 2 * titleHalo, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, c.title);
    return image;
}

QImage WorldMapWidget::titleImage(const QString& title, const Colors& c) {
    auto found = titleImages_.constFind(title);
    if (found != titleImages_.constEnd()) return *found;
    if (!frameHasTime()) {
        prepareImages();
        return {};
    }
    if (titleImages_.size() > imageCacheLimit) titleImages_.clear();
    return *titleImages_.insert(title, renderTitle(title, titleFont(), c, devicePixelRatioF()));
}

void WorldMapWidget::prepareImages() {
    if (preparingImages_ > 0) return;
    const Colors c = colors();
    struct Wanted {
        QString key;
        int64_t count = 0;  // a pin's; a title's key is the title
        bool pin = true;
        bool selected = false;
    };
    std::vector<Wanted> wanted;
    QSet<QString> seen;
    const std::string selected = selectedID_.toStdString();
    const auto want = [&](size_t i) {
        const int64_t count = clusters_[i].count();
        const bool isSelected = !selected.empty() && clusters_[i].id == selected;
        const QString key = pinKey(count, isSelected, c.accent);
        if (!pinImages_.contains(key) && !seen.contains(key)) {
            seen.insert(key);
            wanted.push_back({key, count, true, isSelected});
        }
        if (!pins_[i].titled) return;
        const QString title = QString::fromStdString(clusters_[i].title);
        if (!titleImages_.contains(title) && !seen.contains(title)) {
            seen.insert(title);
            wanted.push_back({title, 0, false, false});
        }
    };
    // Those in view first, then the rest, larger first.
    std::vector<bool> inView(clusters_.size(), false);
    for (size_t i : pinsInView()) {
        inView[i] = true;
        want(i);
    }
    const size_t wantedInView = wanted.size();
    for (size_t i : largestFirst_)
        if (!inView[i]) want(i);
    // Two pieces: what the view shows comes first. Not more: text drawn on several threads at
    // once waits on the font database's lock, and so would the frames.
    const uint64_t generation = imageGeneration_;
    for (const auto& [from, to] :
         {std::pair{size_t(0), wantedInView}, std::pair{wantedInView, wanted.size()}}) {
        if (from == to) continue;
        std::vector<Wanted> part(wanted.begin() + from, wanted.begin() + to);
        ++preparingImages_;
        auto* watcher = new QFutureWatcher<std::vector<std::pair<Wanted, QImage>>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            --preparingImages_;
            if (generation != imageGeneration_) return;
            for (const auto& [item, image] : watcher->result()) {
                QHash<QString, QImage>& cache = item.pin ? pinImages_ : titleImages_;
                if (!cache.contains(item.key)) cache.insert(item.key, image);
            }
            update();
        });
        watcher->setFuture(
            QtConcurrent::run([part = std::move(part), font = titleFont(), c, dpr = devicePixelRatioF()] {
                std::vector<std::pair<Wanted, QImage>> drawn;
                drawn.reserve(part.size());
                for (const Wanted& item : part)
                    drawn.emplace_back(item,
                                       item.pin ? ClusterPin::render(item.count, item.selected, c.accent, dpr)
                                                : renderTitle(item.key, font, c, dpr));
                return drawn;
            }));
    }
}

bool WorldMapWidget::drawnInFull() const {
    if (!mapIsSharp() || cutPinsBehind_) return false;
    const Colors c = colors();
    const std::string selected = selectedID_.toStdString();
    for (size_t i : pinsInView()) {
        if (!pinImages_.contains(
                pinKey(clusters_[i].count(), !selected.empty() && clusters_[i].id == selected, c.accent)))
            return false;
        if (pins_[i].titled && !titleImages_.contains(QString::fromStdString(clusters_[i].title)))
            return false;
    }
    return true;
}

}  // namespace tolvane
