#pragma once

#include <QObject>

#include <memory>

#include "update/SoftwareUpdater.h"
#include "update/StandardUserDriver.h"
#include "updatebanner/UpdateBanner.h"
#include "updatebanner/UpdateBannerUserDriver.h"

namespace updatebanner {

// Owns the updater and the banner's user driver in front of the updater's standard windows.
class UpdateBannerController : public QObject {
    Q_OBJECT

public:
    // `bundleIdentifier` marks the standard windows so that the banner never picks one.
    UpdateBannerController(bool startNow, tolvane::update::UpdaterHost host, const QString& bundleIdentifier,
                           UpdateBanner& banner, QObject* parent = nullptr);
    ~UpdateBannerController() override;

    tolvane::update::SoftwareUpdater& updater() { return *updater_; }
    UpdateBannerUserDriver& userDriver() { return *userDriver_; }

    void launchUpdater();
    // A check on the user's behalf; its outcome shows in the updater's own windows.
    void checkForUpdates();

private:
    std::unique_ptr<tolvane::update::StandardUserDriver> standard_;
    std::unique_ptr<UpdateBannerUserDriver> userDriver_;
    std::unique_ptr<tolvane::update::SoftwareUpdater> updater_;
};

}  // namespace updatebanner
