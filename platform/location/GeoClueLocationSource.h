#pragma once

#include <QObject>

#include "app/interfaces/LocationSource.h"

class QGeoPositionInfoSource;

namespace tolvane {

// One-off positions from the desktop's location service (GeoClue2) at reduced accuracy: only
// network-based methods, never satellites. The position stays in memory. The service is first
// contacted by the first request.
class GeoClueLocationSource final : public QObject, public LocationSource {
    Q_OBJECT
public:
    GeoClueLocationSource();
    ~GeoClueLocationSource() override;

    void setAnswer(Answer answer) override;
    // Answers none at once when the desktop offers no location service.
    void requestUpdate() override;

private:
    bool connectSource();

    QGeoPositionInfoSource* source_ = nullptr;
    Answer answer_;
};

}  // namespace tolvane
