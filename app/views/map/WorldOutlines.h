#pragma once

#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tolvane {

// The land and the borders between countries at two scales of detail, in Web Mercator on the unit
// square, read from the map resource that scripts/make-world-map writes.
class WorldOutlines {
public:
    struct Detail {
        int scale = 0;  // 110 or 50: 1:110m or 1:50m
        std::vector<QPolygonF> land;
        std::vector<QPolygonF> borders;
    };

    // Nothing when the file cannot be read or is not a whole map resource; `error` then says why.
    static std::unique_ptr<WorldOutlines> load(const QString& path, QString* error = nullptr);
    // The program's own map resource, read once; an empty map when it is missing.
    static const WorldOutlines& shared();

    const std::vector<Detail>& details() const { return details_; }

    // What one zoom band draws: paths in pixels of a world `bandWorldSize` wide, with points
    // closer than half a pixel merged.
    struct Piece {
        QRectF bounds;
        QPolygonF points;
    };
    struct BandPaths {
        double bandWorldSize = 0;
        std::vector<Piece> land;  // one ring each; holes (lakes) are rings too: fill odd-even
        std::vector<Piece> borders;
        // The rings that reach into `area` (in the band's pixels), cut to it, as one path: the cut
        // edges run along the area's border.
        static QPainterPath ringsWithin(const std::vector<Piece>& rings, const QRectF& area);
        // The lines that reach into `area`, whole.
        static QPainterPath linesWithin(const std::vector<Piece>& lines, const QRectF& area);
    };
    // The band of a world size: powers of two from 256 pixels up. Coarse detail is enough while
    // the whole world is under 4096 pixels wide.
    static int bandOf(double worldSize);
    // Built on first use and kept; callable from any thread.
    const BandPaths& paths(int band) const;

private:
    std::vector<Detail> details_;
    mutable std::mutex bandsMutex_;
    mutable std::map<int, BandPaths> bands_;
};

}  // namespace tolvane
