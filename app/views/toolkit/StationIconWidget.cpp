/*
 * Shows one station by passing its state to StationIcon::paint() and animates the logo's opacity.
 * Painting is what asks the cache for the logo; the cache's signal then leads to logoArrived(),
 * which starts the fade, and each step of the fade repaints. The cache's signals carry an address,
 * and those for other logos are ignored.
 */
#include "app/views/toolkit/StationIconWidget.h"

#include <QPainter>

#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/LogoCache.h"
#include "app/views/toolkit/StationIcon.h"

namespace tolvane {

StationIconWidget::StationIconWidget(LogoCache* logos, bool offline, int side, QWidget* parent)
    : QWidget(parent), logos_(logos), offline_(offline), side_(side) {
    setFixedSize(side_, side_);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    fade_.setDuration(200);
    fade_.setEasingCurve(QEasingCurve::OutQuad);
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        logoOpacity_ = value.toReal();
        update();
    });
    // Without a cache nothing ever arrives, and the monogram stays.
    if (logos_) {
        connect(logos_, &LogoCache::logoReady, this, &StationIconWidget::logoArrived);
        // Painted again, the icon asks again.
        connect(logos_, &LogoCache::logoDropped, this, [this](const QString& address) {
            if (address == address_) update();
        });
    }
}

void StationIconWidget::setStation(const Station& station) {
    station_ = station;
    // Offline the address stays empty, so no signal about a real logo matches it.
    address_ = offline_ ? QString() : StationIcon::logoAddress(station_);
    // A fade still running for the previous station would overwrite the opacity set below.
    fade_.stop();
    // A logo already in memory shows at once; only one that arrives later fades in.
    const bool ready = logos_ && !address_.isEmpty() && logos_->state(address_) == LogoCache::State::ready;
    logoOpacity_ = ready ? 1.0 : 0.0;
    update();
}

void StationIconWidget::setSide(int side) {
    if (side == side_) return;
    side_ = side;
    setFixedSize(side_, side_);
    update();
}

void StationIconWidget::logoArrived(const QString& address) {
    // A logo for a station shown earlier may arrive late; it must not start a fade for the current
    // one.
    if (address != address_) return;
    if (!Animations::enabled()) {
        // The opacity must still reach 1 without the fade, or the logo would stay invisible.
        logoOpacity_ = 1.0;
        update();
        return;
    }
    fade_.start();
}

void StationIconWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF square((width() - side_) / 2.0, (height() - side_) / 2.0, side_, side_);
    StationIcon::paint(painter, square, station_, logos_, offline_, logoOpacity_);
}

}  // namespace tolvane
