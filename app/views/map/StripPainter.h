#pragma once

#include <QImage>
#include <QRectF>

#include <functional>
#include <vector>

class QPainter;

namespace tolvane::StripPainter {

// Draws `count` shapes over `image` in their order, as drawing them on the image at once would, on
// this thread and others: the image is cut into `strips` bands of rows, each drawn on its own.
// `bounds[n]` holds every pixel shape n can set, in the image's points; `draw(painter, n)` draws it.
// `spare` is room for the result, kept by the caller so that a frame allocates none: when the
// bands were drawn it holds the image from before and `image` the result.
// Returns once every band is drawn, with how many there were: 1 when, with fewer than two bands or
// at a scale whose points do not fall on whole pixels every few points, the shapes were drawn on the
// image at once.
int paint(QImage& image, QImage& spare, const std::vector<QRectF>& bounds, int strips,
          const std::function<void(QPainter&, size_t)>& draw);

}  // namespace tolvane::StripPainter
