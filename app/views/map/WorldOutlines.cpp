/*
 * Reads land rings and border lines from a binary map file and prepares them for drawing at a
 * given zoom. load checks the data while Reader walks through it and sorts the details from coarse
 * to fine. bandOf turns a world width into a band; paths then scales and thins the matching detail
 * for that band on the first request and keeps the result under a lock. ringsWithin and
 * linesWithin turn such pieces into one painter path for a rectangle given in the same band's
 * pixels.
 */
#include "app/views/map/WorldOutlines.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Resources.h"
#include "app/views/map/MapCamera.h"

namespace tolvane {

namespace {

// Files hold degrees as whole numbers of 1/100000: a stored 5250000 becomes 52.5.
constexpr double coordinateUnit = 1e5;
constexpr int fineDetailBand = 4;  // 4096 pixels and wider

class Reader {
public:
    Reader(const QByteArray& bytes, qsizetype from)
        : data_(bytes.constData()), size_(bytes.size()), pos_(from) {}
    bool u32(quint32& value) {
        if (size_ - pos_ < 4) return false;
        value = qFromLittleEndian<quint32>(data_ + pos_);
        pos_ += 4;
        return true;
    }
    bool lines(std::vector<QPolygonF>& out) {
        quint32 count = 0;
        if (!u32(count)) return false;
        // The count comes straight from the file, so at most 100000 entries are reserved ahead; a
        // longer list still loads by growing.
        out.reserve(std::min<quint32>(count, 100000));
        for (quint32 i = 0; i < count; ++i) {
            quint32 points = 0;
            // A point takes 8 bytes. Dividing what is left, rather than multiplying points, cannot
            // overflow: 20 bytes left allow 2 points, and a count of 3 ends the read. The loop
            // below relies on this check and makes none of its own.
            if (!u32(points) || (size_ - pos_) / 8 < points) return false;
            QPolygonF line;
            line.reserve(points);
            for (quint32 j = 0; j < points; ++j) {
                // Longitude comes first in the file, while project takes latitude first.
                const auto lon = qFromLittleEndian<qint32>(data_ + pos_);
                const auto lat = qFromLittleEndian<qint32>(data_ + pos_ + 4);
                pos_ += 8;
                line.append(WebMercator::project(lat / coordinateUnit, lon / coordinateUnit));
            }
            out.push_back(std::move(line));
        }
        return true;
    }
    bool atEnd() const { return pos_ == size_; }

private:
    const char* data_;
    qsizetype size_;
    qsizetype pos_;
};

WorldOutlines::Piece simplified(const QPolygonF& line, double scale) {
    WorldOutlines::Piece piece;
    if (line.isEmpty()) return piece;
    constexpr double minStep = 0.5;
    piece.points.reserve(line.size());
    piece.points.append(line.front() * scale);
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF p = line[i] * scale;
        // Distance is measured from the last kept point, not the previous one, so small steps add
        // up: x values 0, 0.3 and 0.6 keep 0 and 0.6. The end point stays however near it is, so a
        // line keeps its full reach.
        const QPointF last = piece.points.back();
        const bool end = i == line.size() - 1;
        if (!end && std::abs(p.x() - last.x()) < minStep && std::abs(p.y() - last.y()) < minStep) continue;
        piece.points.append(p);
    }
    piece.bounds = piece.points.boundingRect();
    return piece;
}

// Sutherland–Hodgman against one side of a rectangle: `inside` tells which points keep, `cross`
// where an edge crosses the side.
template <class Inside, class Cross>
QPolygonF clipSide(const QPolygonF& ring, Inside inside, Cross cross) {
    QPolygonF out;
    out.reserve(ring.size());
    for (qsizetype i = 0; i < ring.size(); ++i) {
        const QPointF& a = ring[i];
        // The last point pairs with the first, so the ring is treated as closed.
        const QPointF& b = ring[(i + 1) % ring.size()];
        const bool aIn = inside(a), bIn = inside(b);
        if (aIn) out.append(a);
        // cross is called just for edges whose ends lie on different sides, which keeps its
        // divisor from being zero.
        if (aIn != bIn) out.append(cross(a, b));
    }
    return out;
}

QPolygonF clipped(const QPolygonF& ring, const QRectF& r) {
    const auto atX = [](double x) {
        return [x](QPointF a, QPointF b) {
            // Linear interpolation along the edge: for a (0, 0), b (10, 20) and x 5, y is 0 + 20 *
            // 5 / 10 = 10.
            return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()));
        };
    };
    const auto atY = [](double y) {
        return [y](QPointF a, QPointF b) {
            return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y);
        };
    };
    // Each cut works on the result of the one before; a ring emptied by one side stays empty
    // through the rest.
    QPolygonF out = clipSide(
        ring, [&](QPointF p) { return p.x() >= r.left(); }, atX(r.left()));
    out = clipSide(
        out, [&](QPointF p) { return p.x() <= r.right(); }, atX(r.right()));
    out = clipSide(
        out, [&](QPointF p) { return p.y() >= r.top(); }, atY(r.top()));
    return clipSide(
        out, [&](QPointF p) { return p.y() <= r.bottom(); }, atY(r.bottom()));
}

}  // namespace

std::unique_ptr<WorldOutlines> WorldOutlines::load(const QString& path, QString* error) {
    auto fail = [&](const QString& why) -> std::unique_ptr<WorldOutlines> {
        if (error) *error = why;
        return nullptr;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("TVWM")) return fail(QStringLiteral("not a world map"));
    Reader reader(bytes, 4);
    quint32 version = 0, scales = 0;
    if (!reader.u32(version) || version != 1) return fail(QStringLiteral("unknown version"));
    if (!reader.u32(scales) || scales == 0 || scales > 8) return fail(QStringLiteral("bad scale count"));
    auto outlines = std::make_unique<WorldOutlines>();
    for (quint32 i = 0; i < scales; ++i) {
        Detail detail;
        quint32 scale = 0;
        if (!reader.u32(scale) || !reader.lines(detail.land) || !reader.lines(detail.borders))
            return fail(QStringLiteral("truncated"));
        detail.scale = static_cast<int>(scale);
        outlines->details_.push_back(std::move(detail));
    }
    if (!reader.atEnd()) return fail(QStringLiteral("trailing bytes"));
    // Coarsest first.
    std::sort(outlines->details_.begin(), outlines->details_.end(),
              [](const Detail& a, const Detail& b) { return a.scale > b.scale; });
    return outlines;
}

// The static is set up once, even with several threads calling. When loading fails, an instance
// without details takes its place, and paths then returns bands without pieces.
const WorldOutlines& WorldOutlines::shared() {
    static const std::unique_ptr<WorldOutlines> outlines = [] {
        auto loaded = load(resourcePath(QStringLiteral("world-map.bin")));
        return loaded ? std::move(loaded) : std::make_unique<WorldOutlines>();
    }();
    return *outlines;
}

QPainterPath WorldOutlines::BandPaths::ringsWithin(const std::vector<Piece>& rings, const QRectF& area) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const auto& ring : rings) {
        if (!ring.bounds.intersects(area)) continue;
        const QPolygonF cut = area.contains(ring.bounds) ? ring.points : clipped(ring.points, area);
        // Fewer than three points enclose no area.
        if (cut.size() < 3) continue;
        path.addPolygon(cut);
        path.closeSubpath();
    }
    return path;
}

QPainterPath WorldOutlines::BandPaths::linesWithin(const std::vector<Piece>& lines, const QRectF& area) {
    QPainterPath path;
    for (const auto& line : lines)
        if (line.bounds.intersects(area)) path.addPolygon(line.points);
    return path;
}

int WorldOutlines::bandOf(double worldSize) {
    // 256 gives band 0, 1000 gives 1 and 5000 gives 4. The inner max keeps log2 away from zero and
    // negative sizes; the outer one puts worlds under 256 pixels in band 0.
    return std::max(0, static_cast<int>(std::floor(std::log2(std::max(worldSize, 1.0) / 256))));
}

const WorldOutlines::BandPaths& WorldOutlines::paths(int band) const {
    // The map's pictures are drawn off the UI thread; a band built once stays where it is.
    const std::lock_guard lock(bandsMutex_);
    // The lock is held while a band is built, so a second thread asking for it waits instead of
    // building it again. The returned reference outlives the lock because std::map does not move
    // its entries on insertion.
    auto found = bands_.find(band);
    if (found != bands_.end()) return found->second;
    BandPaths paths;
    paths.bandWorldSize = 256 * std::exp2(band);
    if (!details_.empty()) {
        // load put the finest detail last. Band 3, 2048 pixels wide, takes the front one and band
        // 4 the back one; with a single detail both are the same.
        const Detail& detail = band >= fineDetailBand ? details_.back() : details_.front();
        for (const auto& ring : detail.land) paths.land.push_back(simplified(ring, paths.bandWorldSize));
        for (const auto& line : detail.borders)
            paths.borders.push_back(simplified(line, paths.bandWorldSize));
    }
    return bands_.emplace(band, std::move(paths)).first->second;
}

}  // namespace tolvane
