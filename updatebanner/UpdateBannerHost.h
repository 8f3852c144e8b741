#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <utility>
#include <vector>

#include "updatebanner/UpdateBannerTypes.h"

namespace updatebanner {

class BannerSlot;
class UpdateBanner;

// Puts the bar into the most suitable window, takes it out, and moves it when its window hides
// or is minimised. Windows with a title bar carry it in their BannerSlot, under the title bar;
// others carry it over the top of their content.
class UpdateBannerHost : public QObject {
    Q_OBJECT

public:
    explicit UpdateBannerHost(UpdateBanner& banner);
    ~UpdateBannerHost() override;

    void attach(QWidget* window);
    void detachFromWindow();
    void detach();
    void startObserving();
    void reattach();

    QWidget* window() const { return window_; }
    // The bar now placed, if any.
    QWidget* bar() const;
    bool isObserving() const { return observing_; }
    std::optional<UpdateBannerPlacement> placement() const { return placement_; }

    static QWidget* chooseWindow();
    static std::vector<std::pair<QWidget*, UpdateWindowCandidate>> candidates();
    static UpdateWindowCandidate candidate(QWidget* window);
    static bool isUpdaterWindow(const QWidget* window);
    static void centreUpdaterWindows(const QRectF& frame);

    // The marker value of the updater's own windows (see StandardUserDriver).
    static void setUpdaterBundleIdentifier(const QString& identifier);
    static QString updaterBundleIdentifier();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void leaveWindow();

    UpdateBanner& banner_;
    QPointer<QWidget> window_;
    QPointer<BannerSlot> accessory_;
    QPointer<QWidget> overlay_;
    QPointer<QWidget> overlayContent_;
    std::optional<UpdateBannerPlacement> placement_;
    bool observing_ = false;
};

}  // namespace updatebanner
