/*
 * Makes the position source at the first request and passes what it reports to the answer
 * callback, as a coordinate or as none. A result that arrives while no callback is set is dropped.
 */
#include "platform/location/GeoClueLocationSource.h"

#include <QGeoPositionInfoSource>

namespace tolvane {

GeoClueLocationSource::GeoClueLocationSource() = default;

GeoClueLocationSource::~GeoClueLocationSource() = default;

void GeoClueLocationSource::setAnswer(Answer answer) {
    answer_ = std::move(answer);
}

bool GeoClueLocationSource::connectSource() {
    // The signals are connected once per source, so one update does not answer twice. After a
    // failed creation source_ stays null, and the next request tries again.
    if (source_) return true;
    // GeoClue grants access by the desktop file's id.
    source_ = QGeoPositionInfoSource::createSource(
        QStringLiteral("geoclue2"), {{QStringLiteral("desktopId"), QStringLiteral("tolvane")}}, this);
    if (!source_) return false;
    source_->setPreferredPositioningMethods(QGeoPositionInfoSource::NonSatellitePositioningMethods);
    // The source is this object's child and both connections have it as context, so no handler
    // outlives it.
    connect(source_, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo& info) {
        const QGeoCoordinate c = info.coordinate();
        if (!answer_) return;
        if (c.isValid())
            answer_(Coordinate{c.latitude(), c.longitude()});
        else
            answer_(std::nullopt);
    });
    // Refused access, a closed service and a time-out all mean no position.
    connect(source_, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error) {
        if (answer_) answer_(std::nullopt);
    });
    return true;
}

void GeoClueLocationSource::requestUpdate() {
    if (!connectSource()) {
        if (answer_) answer_(std::nullopt);
        return;
    }
    source_->requestUpdate();
}

}  // namespace tolvane
