#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "kit/station/Station.h"

namespace tolvane {

class LogoCache;

// One station icon as a widget (now playing, map lists): the logo fades in over the monogram in
// 0.2 s when it arrives. Hidden from screen readers; takes no focus.
class StationIconWidget : public QWidget {
    Q_OBJECT

public:
    StationIconWidget(LogoCache* logos, bool offline, int side, QWidget* parent = nullptr);

    void setStation(const Station& station);
    const Station& station() const { return station_; }
    void setSide(int side);
    int side() const { return side_; }
    // The logo's opacity over the monogram: 0 before it arrives, 1 once faded in.
    qreal logoOpacity() const { return logoOpacity_; }

    QSize sizeHint() const override { return {side_, side_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void logoArrived(const QString& address);

    QPointer<LogoCache> logos_;
    bool offline_;
    int side_;
    Station station_;
    QString address_;
    qreal logoOpacity_ = 0.0;
    QVariantAnimation fade_;
};

}  // namespace tolvane
