#pragma once

#include <QToolButton>

#include "kit/station/Station.h"

namespace tolvane {

class AppModel;

// The heart that adds a station to the favourites or takes it out: filled in the tint while it is
// a favourite, an outline otherwise. Follows the library.
class FavoriteButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr int symbolSize = 16;

    FavoriteButton(AppModel& model, QWidget* parent = nullptr);

    void setStation(const Station& station);
    const Station& station() const { return station_; }
    bool isFavorite() const;

    // The symbol and accessible name for a station that is, or is not, a favourite.
    static QString symbolName(bool favorite);
    static QString accessibleLabel(bool favorite);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    AppModel& model_;
    Station station_;
};

}  // namespace tolvane
