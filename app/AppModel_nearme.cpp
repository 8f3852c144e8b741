/*
 * Drives how the browse list is sorted, filtered and measured by distance. Picking the near-me
 * sort with no position held queues a locate; whether that succeeds, fails or is skipped offline,
 * it ends in the same finishing step, which can fall back to the middle of the user's region. The
 * locating flag stays set from start to finish, so a request made meanwhile is dropped.
 */
#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>

#include "app/AppModel.h"

namespace tolvane {

namespace {

std::string systemRegion() {
    const QLocale::Territory territory = QLocale::system().territory();
    // An empty string means no region is known; the caller then skips the centroid lookup.
    if (territory == QLocale::AnyTerritory) return {};
    return QLocale::territoryToCode(territory).toStdString();
}

}  // namespace

void AppModel::setSort(StationSort sort) {
    assignSort(sort);
    if (sort == StationSort::nearMe && !near_) startLocateNearMe();
}

void AppModel::startLocateNearMe() {
    // Queued, so setSort returns before the locating flag changes or an answer is handled, even
    // offline, where the answer is immediate.
    QMetaObject::invokeMethod(
        this, [this] { locateNearMe(); }, Qt::QueuedConnection);
}

void AppModel::locateNearMe() {
    if (locating_) return;
    setLocating(true);
    if (offline_) {
        finishLocateNearMe(std::nullopt);
        return;
    }
    // The locator is the model's own, so an answer never outlives the model.
    locator_->locate([this](std::optional<Coordinate> position) { finishLocateNearMe(position); });
}

void AppModel::finishLocateNearMe(std::optional<Coordinate> position) {
    if (position) {
        setNear(position);
        setNearIsRegion(false);
    } else {
        // A region_ callback, when set, takes the place of the system locale.
        const std::string region = region_ ? region_() : systemRegion();
        const CountryCentroids& centroids = catalogIndex().countryCentroids();
        const auto centroid = region.empty() ? centroids.end() : centroids.find(region);
        if (centroid != centroids.end()) {
            setNear(centroid->second);
            setNearIsRegion(true);
            postNotice(QCoreApplication::translate(
                           "AppModel",
                           "Location isn’t available, so Near Me measures from the middle of your region.")
                           .toStdString());
        } else {
            postNotice(QCoreApplication::translate("AppModel",
                                                   "Location isn’t available. Allow it in System Settings › "
                                                   "Privacy & Security › Location Services.")
                           .toStdString());
        }
    }
    // Runs even when no position was found, and before the locating flag clears.
    recompute();
    setLocating(false);
}

void AppModel::showTag(const std::string& tag) {
    StationFilter filter;
    filter.tags.insert(tag);
    showInBrowse(std::move(filter));
}

void AppModel::showCountry(const std::string& code) {
    StationFilter filter;
    filter.countries.insert(code);
    showInBrowse(std::move(filter));
}

void AppModel::showInBrowse(StationFilter filter) {
    // The filter is replaced whole, so earlier search text, tags or countries don't narrow the new
    // list.
    setFilter(std::move(filter));
    assignSort(StationSort::popularity);
    setSection(Section::browse());
}

void AppModel::toggleTag(const std::string& tag) {
    editFilter([&](StationFilter& filter) {
        // erase returns how many entries it removed: 0 means the tag was absent, so it is added.
        if (!filter.tags.erase(tag)) filter.tags.insert(tag);
    });
}

bool AppModel::collectionIsModified() const {
    const SmartCollection* collection = collectionOnScreen();
    return collection && (collection->filter != filter_ || collection->sort != sort_);
}

}  // namespace tolvane
