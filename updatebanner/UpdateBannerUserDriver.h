/*
 * Declares the driver that the updater talks to in place of the standard one, which it wraps. An
 * offer sent to the bar lives in held_ from showUpdateFound until resolve or
 * dismissUpdateInstallation empties it, and installFrame_ carries the bar's position from an
 * install choice into the later download steps.
 */
#pragma once

#include <QObject>
#include <QRectF>

#include <optional>

#include "update/UserDriver.h"
#include "updatebanner/UpdateBanner.h"

namespace updatebanner {

// Sits between the updater and its standard windows: background offers of ordinary updates go
// to the bar while a suitable window exists; everything else is passed on unchanged.
class UpdateBannerUserDriver : public QObject, public tolvane::update::UserDriver {
    Q_OBJECT

public:
    using AppcastItem = tolvane::update::AppcastItem;
    using UpdateState = tolvane::update::UpdateState;

    // Both references are kept, not owned, so the standard driver and the banner must outlive this
    // object.
    UpdateBannerUserDriver(tolvane::update::UserDriver& standard, UpdateBanner& banner,
                           QObject* parent = nullptr);

    UpdateBanner::Offer makeOffer(const AppcastItem& item, const UpdateState& state) const;
    // Does nothing unless an offer is held.
    void resolve(UpdateBannerChoice choice);

    // True while the updater still waits for an answer from the bar.
    bool isHolding() const { return held_.has_value(); }
    const std::optional<QRectF>& installFrame() const { return installFrame_; }

    void showUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply) override;
    // Always true, as a held offer can take the focus request even when the standard driver does
    // not answer it.
    bool answersFocus() const override { return true; }
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;
    void showUpdatePermissionRequest(const tolvane::update::PermissionRequest& request,
                                     std::function<void(tolvane::update::PermissionResponse)> reply) override;
    void showUserInitiatedUpdateCheck(Callback cancellation) override;
    void showUpdateReleaseNotes(const QByteArray& data) override;
    void showUpdateReleaseNotesFailedToDownload(const tolvane::update::UpdaterError& error) override;
    void showUpdateNotFound(const tolvane::update::UpdaterError& error, Callback acknowledgement) override;
    void showUpdaterError(const tolvane::update::UpdaterError& error, Callback acknowledgement) override;
    void showDownloadInitiated(Callback cancellation) override;
    void showDownloadDidReceiveExpectedContentLength(quint64 length) override;
    void showDownloadDidReceiveData(quint64 length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double progress) override;
    void showReadyToInstallAndRelaunch(Reply reply) override;
    void showInstallingUpdate(bool applicationTerminated, Callback retryTerminatingApplication) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, Callback acknowledgement) override;

private:
    // All that is needed to show the same offer again in the standard window and let it answer.
    struct Held {
        AppcastItem item;
        UpdateState state;
        Reply reply;
    };

    void centre();

    tolvane::update::UserDriver& standard_;
    UpdateBanner& banner_;
    // Set by an install choice; the other choices and a dismissal clear it.
    std::optional<QRectF> installFrame_;
    // Empty means that no offer waits in the bar.
    std::optional<Held> held_;
};

}  // namespace updatebanner
