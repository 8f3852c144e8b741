#include "app/views/map/MapPins.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace tolvane::MapPins {

std::vector<size_t> largestFirst(const std::vector<StationCluster>& clusters) {
    std::vector<size_t> order(clusters.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return clusters[a].count() > clusters[b].count(); });
    return order;
}

namespace {

// Two pins count as the same size when their diameters agree to far below a pixel.
bool sameSize(double a, double b) {
    return std::abs(a - b) < 1e-6;
}

double distanceSquared(QPointF a, QPointF b) {
    const QPointF d = a - b;
    return QPointF::dotProduct(d, d);
}

// Cuts a convex polygon back to the side of the line through `on` that `inward` points to;
// `spare` is scratch room, kept between calls so that a crowd's cuts seldom allocate.
void clipToHalfPlane(QPolygonF& polygon, QPolygonF& spare, QPointF on, QPointF inward) {
    const auto side = [&](QPointF p) { return QPointF::dotProduct(p - on, inward); };
    // Most neighbours in a crowd do not reach the part already cut out: nothing to cut.
    if (std::all_of(polygon.begin(), polygon.end(), [&](QPointF p) { return side(p) >= 0; })) return;
    spare.clear();
    spare.reserve(polygon.size() + 1);  // a cut adds a corner at most
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double sa = side(a), sb = side(b);
        if (sa >= 0) spare << a;
        if ((sa >= 0) != (sb >= 0)) spare << a + (b - a) * (sa / (sa - sb));
    }
    polygon.swap(spare);
}

}  // namespace

std::optional<size_t> pinAt(QPointF point, const std::vector<QPointF>& centres,
                            const std::vector<double>& diameters) {
    std::optional<size_t> best;
    double bestDistance = 0;
    for (size_t i = 0; i < centres.size(); ++i) {
        const double distance = distanceSquared(point, centres[i]);
        const double r = diameters[i] / 2;
        if (distance > r * r) continue;
        const bool wins =
            !best || (sameSize(diameters[i], diameters[*best]) ? distance < bestDistance
                                                               : diameters[i] > diameters[*best]);
        if (wins) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<QPolygonF> ownArea(size_t index, const std::vector<QPointF>& centres,
                                 const std::vector<double>& diameters, double reach) {
    const QPointF c = centres[index];
    std::optional<QPolygonF> area;
    QPolygonF spare;
    for (size_t j = 0; j < centres.size(); ++j) {
        if (j == index || !sameSize(diameters[j], diameters[index])) continue;
        const double apart = distanceSquared(c, centres[j]);
        // Pins that do not overlap, or share a centre, have nothing to split.
        if (apart == 0 || apart >= diameters[index] * diameters[index]) continue;
        if (!area)
            area = QPolygonF({c + QPointF(-reach, -reach), c + QPointF(reach, -reach),
                              c + QPointF(reach, reach), c + QPointF(-reach, reach)});
        clipToHalfPlane(*area, spare, (c + centres[j]) / 2, c - centres[j]);
    }
    return area;
}

std::vector<std::optional<QPolygonF>> ownAreas(const std::vector<QPointF>& centres,
                                               const std::vector<double>& diameters, double margin) {
    std::vector<std::optional<QPolygonF>> areas(centres.size());
    if (centres.empty()) return areas;
    // Pins that overlap lie less than the larger diameter apart: in the same or a neighbouring cell.
    const double cell = std::max(1.0, *std::max_element(diameters.begin(), diameters.end()));
    const auto cellOf = [&](QPointF p) {
        return std::pair{static_cast<int64_t>(std::floor(p.x() / cell)),
                         static_cast<int64_t>(std::floor(p.y() / cell))};
    };
    const auto key = [](int64_t x, int64_t y) {
        return (static_cast<uint64_t>(x) << 32) ^ static_cast<uint32_t>(y);
    };
    std::unordered_map<uint64_t, std::vector<size_t>> grid;
    for (size_t i = 0; i < centres.size(); ++i) {
        const auto [x, y] = cellOf(centres[i]);
        grid[key(x, y)].push_back(i);
    }
    std::vector<size_t> near;
    std::vector<QPointF> nearCentres;
    std::vector<double> nearDiameters;
    for (size_t i = 0; i < centres.size(); ++i) {
        near.clear();
        const auto [x, y] = cellOf(centres[i]);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                if (const auto found = grid.find(key(x + dx, y + dy)); found != grid.end())
                    for (const size_t j : found->second)
                        if (sameSize(diameters[j], diameters[i])) near.push_back(j);
        if (near.size() < 2) continue;
        // In their given order, so that the area is cut exactly as ownArea cuts it.
        std::sort(near.begin(), near.end());
        nearCentres.clear();
        nearDiameters.clear();
        for (const size_t j : near) {
            nearCentres.push_back(centres[j]);
            nearDiameters.push_back(diameters[j]);
        }
        const size_t at = std::lower_bound(near.begin(), near.end(), i) - near.begin();
        areas[i] = ownArea(at, nearCentres, nearDiameters, diameters[i] / 2 + margin);
    }
    return areas;
}

std::optional<size_t> nearestInDirection(QPointF from, const std::vector<QPointF>& candidates,
                                         QPointF direction) {
    const double length = std::hypot(direction.x(), direction.y());
    if (length == 0) return std::nullopt;
    const QPointF unit = direction / length;
    struct Best {
        std::optional<size_t> index;
        double score = 0;
        void offer(size_t i, double s) {
            if (!index || s < score) {
                index = i;
                score = s;
            }
        }
    };
    Best within, beyond;  // within 45 degrees of the arrow, and the rest of its half plane
    for (size_t i = 0; i < candidates.size(); ++i) {
        const QPointF d = candidates[i] - from;
        const double ahead = QPointF::dotProduct(d, unit);
        if (ahead <= 0.5) continue;  // behind, level with it, or the pin itself
        const double aside = std::abs(d.x() * unit.y() - d.y() * unit.x());
        (aside <= ahead ? within : beyond).offer(i, ahead + 2 * aside);
    }
    return within.index ? within.index : beyond.index;
}

}  // namespace tolvane::MapPins
