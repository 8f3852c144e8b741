#pragma once

#include <QColor>
#include <QImage>
#include <QPolygonF>

#include <optional>
#include <vector>

class QPainter;

namespace tolvane {

// What a frame draws over the map, in drawing order: the pins and titles in view, as laid out.
struct PinLayer {
    struct Item {
        QImage image;  // a pin's or a title's; null while it is still being drawn
        QPointF topLeft;
        // A pin's circle; a title has none.
        QPointF centre;
        double radius = 0;
        // A pin as large as a neighbour it overlaps keeps to this side of them, with a seam this wide.
        std::optional<QPolygonF> ownArea;
        double seamWidth = 0;
        bool ring = false;  // the keyboard's pin, ringed
    };
    std::vector<Item> items;
    QColor ringHalo, ringColor;

    static constexpr double ringGap = 2;
    static constexpr double ringWidth = 2.5;

    void draw(QPainter& painter, size_t item) const;
    // A pin cut back to its own side, drawn cut into an image of its own that lies on whole device
    // pixels and holds only what the pin sets: drawn there, or as many whole device pixels away as
    // the pin moved, it looks as the pin drawn cut in its place.
    static Item cut(const Item& pin);
};

}  // namespace tolvane
