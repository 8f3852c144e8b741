#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

#include "app/views/map/MapBrowse.h"
#include "app/views/map/MapCamera.h"
#include "app/views/map/PinLayer.h"
#include "kit/query/MapClusters.h"

class QGestureEvent;
class QNativeGestureEvent;

namespace tolvane {

class WorldOutlines;

// The world map with station clusters as round pins: our own flat Web Mercator map drawn from the
// shipped outlines, so it needs no network. Drag pans; the wheel, a pinch and the keys + and −
// zoom (arrow keys pan). The map has no rotation or tilt: a flat map has nothing to turn.
// Each pin is a button for the keyboard too: Tab and Shift+Tab go from pin to pin in view, the
// larger ones first, and leave the map after the last; with a pin focused the arrow keys go to the
// nearest pin that way (and pan where there is none), and Return or Space opens it.
class WorldMapWidget : public QWidget {
    Q_OBJECT

public:
    explicit WorldMapWidget(QWidget* parent = nullptr);
    ~WorldMapWidget() override;

    // Shows this region fitted to the widget; until the user moves the map the region stays
    // fitted as the widget changes size. Reports no camera change.
    void setRegion(const MapRegion& region);
    MapRegion region() const;
    const MapCamera& camera() const { return camera_; }
    // Shows the region with no gesture under way and no pin selected or focused; what is drawn
    // is kept for the next frames.
    void startAfresh(const MapRegion& region);

    // The pins: one per cluster, titled by the rule of the level.
    void setClusters(std::vector<StationCluster> clusters, MapClusters::Level level);
    const std::vector<StationCluster>& clusters() const { return clusters_; }
    MapClusters::Level level() const { return level_; }
    // The pin of the cluster with this id shows as selected; an empty id selects none.
    void setSelectedClusterID(const QString& id);
    QString selectedClusterID() const { return selectedID_; }

    // The topmost pin under a point of the widget: where pins overlap, the larger one.
    const StationCluster* clusterAt(QPointF point) const;
    // Where a cluster's pin sits in the widget, if there is such a cluster.
    std::optional<QPointF> pinCenter(const QString& id) const;

    // Whether the sea, land and borders drawn last are at the view's own scale and cover it. A
    // scale drawn for the first time is prepared off the UI thread; until it is, the picture there
    // was stands in, scaled (the pins are always drawn exact).
    bool mapIsSharp() const;
    // Whether the map is sharp and every pin and title in view has its image: a frame drawn now
    // lacks nothing.
    bool drawnInFull() const;

    // The clusters whose pins lie in the view, by index into clusters(), the larger first: the
    // order of the keyboard and of assistive technology.
    std::vector<size_t> pinsInView() const;
    // A pin's circle in the widget.
    QRectF pinRect(size_t index) const;
    // Acts as a click on the pin of the cluster with this id, if there is one (for assistive
    // technology).
    void pressPin(const std::string& id);
    // The pin the keyboard is on; empty when none is.
    QString focusedClusterID() const { return focusedID_; }

    static constexpr int wheelIdleMilliseconds = 200;

signals:
    // Once when a drag, a run of wheel or key steps, or a pinch that moved the camera ends.
    void cameraChangeEnded(const tolvane::MapRegion& region);
    // A click (a press and release without dragging) on a pin.
    void clusterClicked(const tolvane::StationCluster& cluster);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Pin {
        QPointF projected;
        double diameter = 0;
        bool titled = false;
    };
    struct Colors {
        QColor sea, land, coast, border, title, halo, accent;
    };

    Colors colors() const;
    QSizeF viewSize() const { return QSizeF(size()); }
    // Index into clusters() of a cluster id, when there is such a cluster.
    std::optional<size_t> indexOf(const QString& id) const;

    // Input, in WorldMapWidget_input.cpp.
    void moveCamera(const MapCamera& camera);
    // A step of a gesture whose end the idle timer marks.
    void moveCameraInSteps(const MapCamera& camera);
    void endGesture();
    bool pinchEvent(QGestureEvent* event);
    bool nativeGestureEvent(QNativeGestureEvent* event);
    // The focused pin's index when it lies in the view.
    std::optional<size_t> focusedPinInView() const;
    void setFocusedPin(const QString& id);
    // Moves the keyboard to the nearest pin that way; false when no pin lies that way.
    bool focusPinToward(QPointF direction);

    // The base map, in WorldMapWidget_basemap.cpp: the sea, land and borders around the view, drawn
    // again only when the view leaves it or the zoom settles at a new scale; while a zoom gesture
    // runs it is drawn scaled.
    struct BaseMap {
        QImage image;
        QRectF area;  // in pixels of a world `worldSize` wide
        double worldSize = 0;
        QRgb land = 0;
        double pixelRatio = 1;
    };
    void paintMap(QPainter& painter, const Colors& colors);
    // The view's area in pixels of the camera's world.
    QRectF viewArea() const;
    bool baseCovers(const BaseMap& base, const QRectF& viewArea, bool anyScale) const;
    // Starts drawing the map around the view off the UI thread.
    void prepareBase(const QRectF& viewArea, const Colors& colors);
    // Safe on any thread: reads only the outlines, which are built under their own lock.
    static BaseMap drawBase(const WorldOutlines& outlines, const QRectF& area, double worldSize,
                            const Colors& colors, double pixelRatio);

    // The pin layout, in WorldMapWidget_pinlayout.cpp: the pins and titles in view, the images they
    // lack asked for.
    PinLayer layOutPins(const Colors& colors);

    // The image cache, in WorldMapWidget_imagecache.cpp.
    // A pin's or title's image; drawn now while the frame has time, otherwise a null image until
    // the images prepared off the UI thread arrive.
    QImage pinImage(int64_t count, bool selected, const QColor& accent);
    QImage titleImage(const QString& title, const Colors& colors);
    // The pin of cluster `index`, laid out cut back to `worldArea` (its own side in pixels of the
    // camera's world), as an image already cut: made once per scale and kept while it would look
    // the same.
    PinLayer::Item cutPin(size_t index, const PinLayer::Item& pin, const QPolygonF& worldArea);
    static QString pinKey(int64_t count, bool selected, const QColor& accent);
    QFont titleFont() const;
    static QSizeF titleSide(const QString& title, const QFont& font);
    static QImage renderTitle(const QString& title, const QFont& font, const Colors& colors,
                              double pixelRatio);
    bool frameHasTime() const;
    // Draws the images of every pin and title the clusters lack, off the UI thread.
    void prepareImages();

    const WorldOutlines& outlines_;
    MapCamera camera_;
    std::optional<MapRegion> fittedRegion_;
    std::vector<StationCluster> clusters_;
    std::vector<Pin> pins_;
    std::vector<size_t> largestFirst_;  // indices into clusters_
    // The parts of the pins in view that overlapping pins of their size leave them, in pixels of the
    // camera's world: a drag moves them all alike, so they are cut again only when the scale or the
    // pins in view change.
    struct OwnAreas {
        double worldSize = 0;
        std::vector<size_t> shown;  // indices into clusters_, in the order of `areas`
        std::vector<std::optional<QPolygonF>> areas;
    };
    OwnAreas ownAreas_;
    MapClusters::Level level_ = MapClusters::Level::country;
    QString selectedID_;
    QString focusedID_;

    // Gesture state: whether one is under way and whether it has moved the camera.
    bool dragging_ = false;
    bool panning_ = false;  // the drag went past the click tolerance
    bool pinching_ = false;
    bool gestureMoved_ = false;
    QPointF pressPoint_;
    QPointF lastDragPoint_;
    QTimer stepIdle_;

    // The base map drawn last.
    BaseMap base_;
    // What the picture being prepared will show; none while none is.
    std::optional<BaseMap> preparing_;
    uint64_t preparation_ = 0;  // the latest; an older one that ends is dropped

    QHash<QString, QImage> pinImages_;
    QHash<QString, QImage> titleImages_;
    int preparingImages_ = 0;       // pieces under way
    uint64_t imageGeneration_ = 0;  // images prepared for an earlier look are dropped
    QElapsedTimer frameClock_;
    // Clipping a pin to its own side and stroking its seams is most of a crowded frame's work; a
    // drag only moves the pins by whole pixels, so each is cut once per scale, by index into
    // clusters_, and dropped with the clusters, at another scale or look, and while hidden.
    struct CutPin {
        PinLayer::Item item;
        qint64 pinImage = 0;  // the QImage::cacheKey of the pin's image
        QPolygonF worldArea;
        double seamWidth = 0;
        QPointF wholePixels, phase;  // where the pin's top left lay, in device pixels
    };
    QHash<size_t, CutPin> cutPins_;
    double cutPinsWorldSize_ = 0;
    bool cutPinsBehind_ = false;  // the last frame drew some pins cut for elsewhere within a pixel
};

}  // namespace tolvane
