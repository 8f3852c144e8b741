#include "app/views/map/WorldOutlines.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Resources.h"
#include "app/views/map/MapCamera.h"

namespace tolvane {

namespace {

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
        out.reserve(std::min<quint32>(count, 100000));
        for (quint32 i = 0; i < count; ++i) {
            quint32 points = 0;
            if (!u32(points) || (size_ - pos_) / 8 < points) return false;
            QPolygonF line;
            line.reserve(points);
            for (quint32 j = 0; j < points; ++j) {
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

WorldOutlines::Piece simplified(const QPolygonF& line, double scale, bool closed) {
    WorldOutlines::Piece piece;
    if (line.isEmpty()) return piece;
    constexpr double minStep = 0.5;
    QPointF last = line.front() * scale;
    piece.path.moveTo(last);
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF p = line[i] * scale;
        const bool end = i == line.size() - 1;
        if (!end && std::abs(p.x() - last.x()) < minStep && std::abs(p.y() - last.y()) < minStep) continue;
        piece.path.lineTo(p);
        last = p;
    }
    if (closed) piece.path.closeSubpath();
    piece.bounds = piece.path.controlPointRect();
    return piece;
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

const WorldOutlines& WorldOutlines::shared() {
    static const std::unique_ptr<WorldOutlines> outlines = [] {
        auto loaded = load(resourcePath(QStringLiteral("world-map.bin")));
        return loaded ? std::move(loaded) : std::make_unique<WorldOutlines>();
    }();
    return *outlines;
}

QPainterPath WorldOutlines::BandPaths::within(const std::vector<Piece>& pieces, const QRectF& area) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const auto& piece : pieces)
        if (piece.bounds.intersects(area)) path.addPath(piece.path);
    return path;
}

int WorldOutlines::bandOf(double worldSize) {
    return std::max(0, static_cast<int>(std::floor(std::log2(std::max(worldSize, 1.0) / 256))));
}

const WorldOutlines::BandPaths& WorldOutlines::paths(int band) const {
    auto found = bands_.find(band);
    if (found != bands_.end()) return found->second;
    BandPaths paths;
    paths.bandWorldSize = 256 * std::exp2(band);
    if (!details_.empty()) {
        const Detail& detail = band >= fineDetailBand ? details_.back() : details_.front();
        for (const auto& ring : detail.land)
            paths.land.push_back(simplified(ring, paths.bandWorldSize, true));
        for (const auto& line : detail.borders)
            paths.borders.push_back(simplified(line, paths.bandWorldSize, false));
    }
    return bands_.emplace(band, std::move(paths)).first->second;
}

}  // namespace tolvane
