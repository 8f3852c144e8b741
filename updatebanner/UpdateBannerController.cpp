/*
 * Wires the updater to the banner and starts it on request. The standard driver is wrapped by the
 * banner's driver, which the updater in turn receives, so they are built in that order and the
 * updater goes first on destruction. Later calls are passed on to the updater.
 */
#include "updatebanner/UpdateBannerController.h"

#include <QtDebug>

#include "updatebanner/UpdateBannerHost.h"
#include "updatebanner/UpdateBannerLogic.h"

namespace updatebanner {

UpdateBannerController::UpdateBannerController(bool startNow, tolvane::update::UpdaterHost host,
                                               const QString& bundleIdentifier, UpdateBanner& banner,
                                               QObject* parent)
    : QObject(parent) {
    // Set together with the standard driver's identifier below: the host recognises updater
    // windows by comparing their marker with this value.
    UpdateBannerHost::setUpdaterBundleIdentifier(bundleIdentifier);
    standard_ = std::make_unique<tolvane::update::StandardUserDriver>(bundleIdentifier,
                                                                      &UpdateBannerLogic::notesText);
    userDriver_ = std::make_unique<UpdateBannerUserDriver>(*standard_, banner);
    updater_ = std::make_unique<tolvane::update::SoftwareUpdater>(std::move(host), *userDriver_);
    if (startNow) launchUpdater();
}

UpdateBannerController::~UpdateBannerController() {
    // The updater talks to the drivers until it goes.
    updater_.reset();
}

// A failed start is logged and otherwise leaves the controller usable as an object; the caller
// gets no result.
void UpdateBannerController::launchUpdater() {
    if (const auto error = updater_->start())
        qWarning().noquote() << QStringLiteral("UpdateBannerController: the updater failed to start: %1")
                                    .arg(error->localizedDescription);
}

void UpdateBannerController::checkForUpdates() {
    updater_->checkForUpdates();
}

}  // namespace updatebanner
