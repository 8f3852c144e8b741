/*
 * Keeps the pins, the corner note and the picked cluster's list in step with the model and the
 * camera. A rebuild queries the stations, clusters them for the current level, hands them to the
 * map and then starts a worker on the other level, so that crossing the zoom threshold can be a
 * swap. Two exclusion sets are kept because the note follows the library at once while the pins
 * wait for a rebuild or swap. A generation counter drops worker results that a later rebuild has
 * overtaken.
 */
#include "app/views/map/MapBrowseView.h"

#include <QEvent>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include "app/AppModel.h"
#include "app/views/list/StationContextMenu.h"
#include "app/views/map/ClusterList.h"
#include "app/views/map/MapBrowse.h"
#include "app/views/map/WorldMapWidget.h"
#include "app/views/toolkit/LogoCache.h"
#include "app/views/toolkit/TextStyle.h"

namespace tolvane {

namespace {

constexpr int noteInset = 10;
constexpr int notePadding = 6;
constexpr qreal noteRadius = 6;
constexpr qreal materialOpacity = 0.9;

// A caption on a translucent rounded plate, over the map.
class MapNote : public QLabel {
public:
    explicit MapNote(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("mapNote"));
        setFont(TextStyle::font(TextStyle::Style::caption));
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setContentsMargins(notePadding, notePadding, notePadding, notePadding);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // This painter's block must end before the label paints its text, since two painters
            // cannot be active on one widget at once.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor material = palette().color(QPalette::Window);
            material.setAlphaF(materialOpacity);
            painter.setPen(Qt::NoPen);
            painter.setBrush(material);
            painter.drawRoundedRect(QRectF(rect()), noteRadius, noteRadius);
        }
        QLabel::paintEvent(event);
    }
};

}  // namespace

MapBrowseView::MapBrowseView(AppModel& model, LogoCache* logos, std::optional<MapRegion> position,
                             QWidget* parent)
    : QWidget(parent), model_(model), logos_(logos) {
    setObjectName(QStringLiteral("mapBrowser"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    mapArea_ = new QWidget(this);
    mapArea_->setObjectName(QStringLiteral("mapArea"));
    // The map and the note overlap inside this area and are in no layout, so the filter sizes them
    // whenever the area is resized.
    mapArea_->installEventFilter(this);
    map_ = new WorldMapWidget(mapArea_);
    if (position) map_->setRegion(*position);
    note_ = new MapNote(mapArea_);
    note_->hide();
    row->addWidget(mapArea_, 1);

    divider_ = new QFrame(this);
    divider_->setObjectName(QStringLiteral("clusterDivider"));
    divider_->setFrameShape(QFrame::VLine);
    divider_->setFrameShadow(QFrame::Plain);
    divider_->setFixedWidth(1);
    divider_->setForegroundRole(QPalette::Mid);
    divider_->hide();
    row->addWidget(divider_);

    connect(map_, &WorldMapWidget::cameraChangeEnded, this, &MapBrowseView::cameraChangeEnded);
    connect(map_, &WorldMapWidget::clusterClicked, this, &MapBrowseView::pick);
    // Any change of the catalog, not only of its size: a refresh that swaps stations but keeps
    // their number moves the pins too.
    connect(&model_, &AppModel::catalogChanged, this, &MapBrowseView::recluster);
    connect(&model_, &AppModel::hideExplicitChanged, this, &MapBrowseView::recluster);
    // Hidden stations leave the note's count at once, the pins only at the next rebuild.
    connect(&model_, &AppModel::libraryChanged, this, &MapBrowseView::updateNote);
}

MapBrowseView::~MapBrowseView() = default;

QString MapBrowseView::noteText() const {
    // isHidden tells whether the note itself was hidden, so its text is still reported while the
    // whole view is off screen.
    return note_->isHidden() ? QString() : note_->text();
}

std::vector<Station> MapBrowseView::mapStations() {
    // Both the rebuild and the note's update come through here, so excluded_ matches the latest
    // query, whichever of them ran it.
    excluded_ = model_.library().excludedIDs();
    return MapBrowse::mapStations(model_.catalog().stations, excluded_, model_.hideExplicit());
}

void MapBrowseView::recluster() {
    std::vector<Station> stations = mapStations();
    map_->setClusters(MapClusters::clusters(stations, level_), level_);
    // Copied after mapStations has refreshed excluded_; copied earlier, it would describe the
    // previous pins.
    pinsExcluded_ = excluded_;
    ++reclusterCount_;
    pinsUnplaced_ = MapClusters::unplacedCount(stations, level_);
    note_->setText(MapBrowse::unplacedNote(pinsUnplaced_));
    placeNote();
    // Comes last because it moves the stations away, and the unplaced count above still needs
    // them.
    prepareOtherLevel(std::move(stations));
}

void MapBrowseView::prepareOtherLevel(std::vector<Station> stations) {
    // Each request gets its own number: if request 5 finishes after request 6 has started, 5 no
    // longer equals pinsGeneration_ and its result is dropped.
    const uint64_t generation = ++pinsGeneration_;
    prepared_.reset();
    const MapClusters::Level other =
        level_ == MapClusters::Level::country ? MapClusters::Level::city : MapClusters::Level::country;
    // As a child of the view, the watcher dies with it, and the handler then never runs. The
    // worker touches no member: it owns its stations and a copy of the level.
    auto* watcher = new QFutureWatcher<Prepared>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == pinsGeneration_) prepared_ = watcher->result();
    });
    watcher->setFuture(QtConcurrent::run([stations = std::move(stations), other] {
        return Prepared{other, MapClusters::clusters(stations, other),
                        MapClusters::unplacedCount(stations, other)};
    }));
}

// Swaps the prepared clusters with those shown, or returns false and changes nothing. Callers must
// set level_ only afterwards, because the old value labels the clusters being put aside.
bool MapBrowseView::takePrepared(MapClusters::Level level) {
    // Built from the stations of the pins shown; hidden or removed stations since then call for new ones.
    if (!prepared_ || prepared_->level != level || model_.library().excludedIDs() != pinsExcluded_)
        return false;
    // Taken before the map and pinsUnplaced_ are overwritten, so that zooming back can swap again
    // without a query.
    Prepared shown{level_, map_->clusters(), pinsUnplaced_};
    pinsUnplaced_ = prepared_->unplaced;
    map_->setClusters(std::move(prepared_->clusters), level);
    ++reclusterCount_;
    note_->setText(MapBrowse::unplacedNote(pinsUnplaced_));
    placeNote();
    // The level left is the other one now, and its clusters are those just shown.
    ++pinsGeneration_;
    // pinsExcluded_ stays as it is, since both levels were built from the same stations.
    prepared_ = std::move(shown);
    return true;
}

void MapBrowseView::updateNote() {
    // Of the library only the hidden and removed stations change the map's stations: a favourite
    // toggled costs no query.
    if (model_.library().excludedIDs() == excluded_) return;
    // Refreshes excluded_ but leaves pinsExcluded_ alone; that difference later makes takePrepared
    // refuse clusters that still count the hidden stations.
    note_->setText(MapBrowse::unplacedNote(MapClusters::unplacedCount(mapStations(), level_)));
    placeNote();
}

void MapBrowseView::placeNote() {
    const QString text = note_->text();
    note_->setVisible(!text.isEmpty());
    if (text.isEmpty()) return;
    const QRect area = mapArea_->rect();
    // One line when the map has room for it; a word-wrapped label's own size hint wraps early.
    const QMargins margins = note_->contentsMargins();
    const int natural = note_->fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() + 1;
    // In an area 300 wide, a text needing 500 gets 280 and wraps, while one needing 120 stays on
    // one line. The lower bound of zero covers areas narrower than both insets.
    const int width = std::max(0, std::min(natural, area.width() - 2 * noteInset));
    const int height = note_->heightForWidth(width);
    note_->setGeometry(noteInset, area.height() - noteInset - height, width, height);
    note_->raise();
}

void MapBrowseView::cameraChangeEnded(const MapRegion& region) {
    const MapClusters::Level level = MapBrowse::levelForLongitudeSpan(region.longitudeSpan);
    // Pans and zooms within one level end here and leave the pins as they are.
    if (level == level_) return;
    const bool swapped = takePrepared(level);
    level_ = level;
    // recluster reads level_, so it has to run after the assignment.
    if (!swapped) recluster();
}

void MapBrowseView::startAfresh() {
    closeList();
    map_->startAfresh(MapBrowse::defaultRegion());
    // The catalog and the explicit setting rebuild the pins as they change; the hidden and
    // removed stations are the one input that may have changed unseen.
    if (level_ == MapClusters::Level::country && model_.library().excludedIDs() == pinsExcluded_) return;
    // At the country level this point is reached only when the exclusions have changed, so a
    // rebuild follows directly.
    const bool swapped = level_ != MapClusters::Level::country && takePrepared(MapClusters::Level::country);
    level_ = MapClusters::Level::country;
    if (!swapped) recluster();
}

void MapBrowseView::pick(const StationCluster& cluster) {
    picked_ = cluster;
    map_->setSelectedClusterID(QString::fromStdString(cluster.id));
    // The old list is replaced without closeList, which would also clear the new pick and its
    // selection. It is hidden at once because deleteLater waits for the event loop.
    if (list_) {
        list_->hide();
        list_->deleteLater();
    }
    list_ = new ClusterList(model_, logos_, cluster, this);
    connect(list_, &ClusterList::closeRequested, this, &MapBrowseView::closeList);
    connect(list_, &ClusterList::stationMenuRequested, this, &MapBrowseView::openStationMenu);
    layout()->addWidget(list_);
    list_->show();
    divider_->show();
}

// Also works with no list open, as startAfresh may call it.
void MapBrowseView::closeList() {
    picked_.reset();
    map_->setSelectedClusterID({});
    if (list_) {
        // The close button's click may still be on the stack.
        list_->hide();
        list_->deleteLater();
        list_ = nullptr;
    }
    divider_->hide();
}

void MapBrowseView::openStationMenu(const QStringList& ids, const QPoint& globalPos) {
    emit stationMenuRequested(ids, globalPos);
    std::vector<std::string> stationIDs;
    for (const QString& id : ids) stationIDs.push_back(id.toStdString());
    QMenu* menu = StationContextMenu::build(stationIDs, model_, this);
    // The signal has gone out by now, even when there is no menu to show.
    if (!menu) return;
    // popup returns at once, so the menu outlives this function and deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void MapBrowseView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The constructor builds no pins; the first show does. While the map has no clusters, each
    // later show tries again.
    if (map_->clusters().empty()) recluster();
}

bool MapBrowseView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mapArea_ && event->type() == QEvent::Resize) {
        // The area already has its new size when this event arrives, so its rect can be used
        // directly.
        map_->setGeometry(mapArea_->rect());
        placeNote();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tolvane
