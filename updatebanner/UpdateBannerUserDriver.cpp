/*
 * Stands in for the updater's standard driver and diverts suitable offers to the bar.
 * showUpdateFound either passes an offer on or keeps it in held_ with the updater's reply; the
 * bar's choice then comes back through resolve, which answers that reply or hands it to the
 * standard windows. The other calls go on to the standard driver. After an install from the bar,
 * installFrame_ keeps the bar's last frame so that centre can place the updater's windows there.
 */
#include "updatebanner/UpdateBannerUserDriver.h"

#include <QPointer>

#include "updatebanner/UpdateBannerHost.h"
#include "updatebanner/UpdateBannerLogic.h"

namespace updatebanner {

using tolvane::update::UserUpdateChoice;

namespace {

// A callback that calls the updater's own with the same value.
template <typename... Args>
std::function<void(Args...)> relay(const std::function<void(Args...)>& callback) {
    // An empty callback stays empty, so the receiver can still test for it; a wrapper would look
    // callable and throw std::bad_function_call when called.
    if (!callback) return {};
    return [callback](Args... args) { callback(args...); };
}

}  // namespace

UpdateBannerUserDriver::UpdateBannerUserDriver(tolvane::update::UserDriver& standard, UpdateBanner& banner,
                                               QObject* parent)
    : QObject(parent), standard_(standard), banner_(banner) {}

// Collects what the bar displays, so that the view needs neither the appcast item nor the
// updater's state.
UpdateBanner::Offer UpdateBannerUserDriver::makeOffer(const AppcastItem& item,
                                                      const UpdateState& state) const {
    UpdateBanner::Offer offer;
    offer.appName = UpdateBanner::appName();
    offer.version = item.displayVersion;
    offer.currentVersion = UpdateBanner::currentVersion();
    offer.notes = UpdateBannerLogic::notesText(item.itemDescription, item.descriptionFormat);
    // The bar opens notes in the browser over https only; any other address counts as none.
    for (const auto& address : {item.releaseNotesURL, item.fullReleaseNotesURL}) {
        if (address && address->scheme() == u"https" && !address->host().isEmpty()) {
            offer.notesURL = address;
            break;
        }
    }
    // Stages 1 and 2 map to downloaded and installing; every other value counts as not downloaded.
    offer.stage = state.stage == 1   ? UpdateBannerStage::downloaded
                  : state.stage == 2 ? UpdateBannerStage::installing
                                     : UpdateBannerStage::notDownloaded;
    return offer;
}

void UpdateBannerUserDriver::showUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply) {
    // A banner that does not attach to windows counts as having one, and the window search is then
    // skipped.
    const bool hasWindow = !banner_.attachesToWindows || UpdateBannerHost::chooseWindow() != nullptr;
    const auto route = UpdateBannerLogic::route(state.userInitiated, item.critical, item.informationOnly,
                                                banner_.isEnabled, hasWindow);
    if (route == UpdateBannerRoute::standard) {
        // A check the user started already has their attention, so the badge is set just for
        // background offers that go to the standard window.
        if (!state.userInitiated) banner_.setBadge();
        standard_.showUpdateFound(item, state, relay(reply));
        return;
    }
    // The offer is held before the bar is shown, because resolve ignores a choice that arrives
    // while nothing is held.
    held_ = Held{item, state, std::move(reply)};
    // The handler is stored outside this object and may outlive it; the QPointer turns a late
    // choice into a no-op.
    QPointer<UpdateBannerUserDriver> self(this);
    banner_.show(makeOffer(item, state), [self](UpdateBannerChoice choice) {
        if (self) self->resolve(choice);
    });
}

// Ends the held offer with the given choice. A second call for the same offer finds held_ empty
// and does nothing, so its reply is not used twice.
void UpdateBannerUserDriver::resolve(UpdateBannerChoice choice) {
    if (!held_) return;
    // The offer is moved out and held_ cleared before any reply runs, since a reply may call
    // straight back into this driver, for example with a new offer.
    Held held = std::move(*held_);
    held_.reset();
    switch (choice) {
        case UpdateBannerChoice::install:
            // Set before the reply, which may start the download at once and so reach centre
            // through showDownloadInitiated.
            installFrame_ = banner_.lastFrame;
            held.reply(UserUpdateChoice::Install);
            break;
        case UpdateBannerChoice::later:
            installFrame_.reset();
            held.reply(UserUpdateChoice::Dismiss);
            break;
        case UpdateBannerChoice::skip:
            installFrame_.reset();
            held.reply(UserUpdateChoice::Skip);
            break;
        case UpdateBannerChoice::showFullWindow:
            installFrame_.reset();
            // The updater gets no answer yet: its reply travels on with the offer, and the
            // standard window gives the answer.
            standard_.showUpdateFound(held.item, held.state, relay(held.reply));
            if (standard_.answersFocus()) standard_.showUpdateInFocus();
            break;
    }
}

// While the bar holds an offer, asking for focus finishes the bar with showFullWindow, the choice
// for which resolve opens the standard window.
void UpdateBannerUserDriver::showUpdateInFocus() {
    if (held_) {
        banner_.finish(UpdateBannerChoice::showFullWindow);
        return;
    }
    if (standard_.answersFocus()) standard_.showUpdateInFocus();
}

void UpdateBannerUserDriver::dismissUpdateInstallation() {
    if (held_) {
        // The reply is dropped uncalled. Clearing held_ first means that a choice arriving during
        // the teardown below finds nothing to resolve.
        held_.reset();
        banner_.setOffer(std::nullopt);
        banner_.setHandler(nullptr);
        banner_.host().detach();
        banner_.clearBadge();
    }
    // Forgetting the frame keeps a later session's windows from being centred on this one's.
    installFrame_.reset();
    banner_.clearBadge();
    standard_.dismissUpdateInstallation();
}

// Does nothing unless the last choice was an install from the bar. Callers run it after the
// standard driver's call, so that a window opened by that call is there to be moved.
void UpdateBannerUserDriver::centre() {
    if (installFrame_) UpdateBannerHost::centreUpdaterWindows(*installFrame_);
}

void UpdateBannerUserDriver::showUpdatePermissionRequest(
    const tolvane::update::PermissionRequest& request,
    std::function<void(tolvane::update::PermissionResponse)> reply) {
    standard_.showUpdatePermissionRequest(request, relay(reply));
}

void UpdateBannerUserDriver::showUserInitiatedUpdateCheck(Callback cancellation) {
    standard_.showUserInitiatedUpdateCheck(relay(cancellation));
}

void UpdateBannerUserDriver::showUpdateReleaseNotes(const QByteArray& data) {
    standard_.showUpdateReleaseNotes(data);
}

void UpdateBannerUserDriver::showUpdateReleaseNotesFailedToDownload(
    const tolvane::update::UpdaterError& error) {
    standard_.showUpdateReleaseNotesFailedToDownload(error);
}

void UpdateBannerUserDriver::showUpdateNotFound(const tolvane::update::UpdaterError& error,
                                                Callback acknowledgement) {
    standard_.showUpdateNotFound(error, relay(acknowledgement));
}

void UpdateBannerUserDriver::showUpdaterError(const tolvane::update::UpdaterError& error,
                                              Callback acknowledgement) {
    standard_.showUpdaterError(error, relay(acknowledgement));
}

void UpdateBannerUserDriver::showDownloadInitiated(Callback cancellation) {
    standard_.showDownloadInitiated(relay(cancellation));
    centre();
}

void UpdateBannerUserDriver::showDownloadDidReceiveExpectedContentLength(quint64 length) {
    standard_.showDownloadDidReceiveExpectedContentLength(length);
}

// Passed on without centring, which would pull a window the user has moved back into place with
// each piece of data.
void UpdateBannerUserDriver::showDownloadDidReceiveData(quint64 length) {
    standard_.showDownloadDidReceiveData(length);
}

void UpdateBannerUserDriver::showDownloadDidStartExtractingUpdate() {
    standard_.showDownloadDidStartExtractingUpdate();
    centre();
}

void UpdateBannerUserDriver::showExtractionReceivedProgress(double progress) {
    standard_.showExtractionReceivedProgress(progress);
}

void UpdateBannerUserDriver::showReadyToInstallAndRelaunch(Reply reply) {
    standard_.showReadyToInstallAndRelaunch(relay(reply));
    centre();
}

void UpdateBannerUserDriver::showInstallingUpdate(bool applicationTerminated,
                                                  Callback retryTerminatingApplication) {
    standard_.showInstallingUpdate(applicationTerminated, relay(retryTerminatingApplication));
}

void UpdateBannerUserDriver::showUpdateInstalledAndRelaunched(bool relaunched, Callback acknowledgement) {
    standard_.showUpdateInstalledAndRelaunched(relaunched, relay(acknowledgement));
}

}  // namespace updatebanner
