#pragma once

#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <vector>

#include "kit/query/MapClusters.h"
#include "kit/station/Station.h"

class QLabel;
class QListView;
class QToolButton;

namespace tolvane {

class AppModel;
class LogoCache;
class ClusterStations;

// The stations of the picked map cluster beside the map: a header with the cluster's title, its
// count and a close button, then one row per station the model still knows. Clicking a row plays
// its station; its heart toggles the favourite.
class ClusterList : public QWidget {
    Q_OBJECT

public:
    static constexpr int listWidth = 320;

    // `logos` may be none: the rows then show monograms.
    ClusterList(AppModel& model, LogoCache* logos, StationCluster cluster, QWidget* parent = nullptr);
    ~ClusterList() override;

    const StationCluster& cluster() const { return cluster_; }
    // The stations of the rows, in the cluster's order.
    const std::vector<Station>& stations() const;
    QListView& list() { return *list_; }
    // Where a row's station and its heart lie, in the list's viewport.
    QRect rowRect(int row) const;
    QRect favoriteRect(int row) const;

signals:
    void closeRequested();
    // A right click on a row: the menu of that one station.
    void stationMenuRequested(const QStringList& ids, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Looks the cluster's ids up again; the model may have learnt or forgotten stations.
    void refresh();
    void applyColors();
    void activate(int row, bool onHeart);

    AppModel& model_;
    QPointer<LogoCache> logos_;
    StationCluster cluster_;
    ClusterStations* rows_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
    QToolButton* close_ = nullptr;
    QListView* list_ = nullptr;
    int pressedRow_ = -1;
};

}  // namespace tolvane
