#pragma once

#include <QPointF>
#include <QPolygonF>

#include <cstddef>
#include <optional>
#include <vector>

#include "kit/query/MapClusters.h"

namespace tolvane {

// How the map's pins stack, which one a click means and how the keyboard moves between them.
// Where pins overlap the larger one lies on top and takes the click, so that a large country is
// never buried under its small neighbours; pins hidden under a larger one are reached by zooming in
// or from the keyboard. Pins of the same size (every large cluster's pin has the largest size)
// share the overlap instead: each owns the part nearer its own centre, so a click at any pin's
// centre opens that pin.
namespace MapPins {

// Indices into `clusters`, the clusters with more stations first (equal ones in their given
// order): the keyboard's order, and the order in which the larger pins win.
std::vector<size_t> largestFirst(const std::vector<StationCluster>& clusters);

// Which of the pins (centres and diameters in view pixels) a click at `point` opens: of the pins
// under it the largest, and of equally large ones the one whose centre is nearest; earlier pins
// win an exact tie. None when no pin lies under the point.
std::optional<size_t> pinAt(QPointF point, const std::vector<QPointF>& centres,
                            const std::vector<double>& diameters);

// The part of the view that pin `index` may cover when it is drawn, `reach` pixels around its centre
// at most: cut back from the pins of its size it overlaps to the part nearer its own centre. None
// when it overlaps no pin of its size and is drawn whole.
std::optional<QPolygonF> ownArea(size_t index, const std::vector<QPointF>& centres,
                                 const std::vector<double>& diameters, double reach);

// ownArea of every pin, with `reach` each pin's diameter / 2 + `margin`; finds the overlapping pins
// through a grid, so that a crowded view costs little more than a sparse one.
std::vector<std::optional<QPolygonF>> ownAreas(const std::vector<QPointF>& centres,
                                               const std::vector<double>& diameters, double margin);

// Of `candidates` (pin centres in view pixels), the one an arrow key pointing along `direction`
// moves to from `from`: the nearest within 45 degrees of the arrow, else the nearest in the half
// plane it points into, a pin off to the side counting as farther than one straight ahead. None
// when no pin lies that way.
std::optional<size_t> nearestInDirection(QPointF from, const std::vector<QPointF>& candidates,
                                         QPointF direction);

}  // namespace MapPins
}  // namespace tolvane
