#pragma once

#include <functional>

#include "update/AppcastItem.h"

namespace tolvane::update {

// What the updater shows to the user, step by step. Every call comes on the GUI thread; every
// callback handed over is called at most once.
class UserDriver {
public:
    using Reply = std::function<void(UserUpdateChoice)>;
    using Callback = std::function<void()>;

    virtual ~UserDriver() = default;

    virtual void showUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply) = 0;
    // Bringing a waiting update into focus is optional; callers ask first.
    virtual bool answersFocus() const { return false; }
    virtual void showUpdateInFocus() {}
    virtual void dismissUpdateInstallation() = 0;
    virtual void showUpdatePermissionRequest(const PermissionRequest& request,
                                             std::function<void(PermissionResponse)> reply) = 0;
    virtual void showUserInitiatedUpdateCheck(Callback cancellation) = 0;
    virtual void showUpdateReleaseNotes(const QByteArray& data) = 0;
    virtual void showUpdateReleaseNotesFailedToDownload(const UpdaterError& error) = 0;
    virtual void showUpdateNotFound(const UpdaterError& error, Callback acknowledgement) = 0;
    virtual void showUpdaterError(const UpdaterError& error, Callback acknowledgement) = 0;
    virtual void showDownloadInitiated(Callback cancellation) = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(quint64 length) = 0;
    virtual void showDownloadDidReceiveData(quint64 length) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showExtractionReceivedProgress(double progress) = 0;
    virtual void showReadyToInstallAndRelaunch(Reply reply) = 0;
    virtual void showInstallingUpdate(bool applicationTerminated, Callback retryTerminatingApplication) = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, Callback acknowledgement) = 0;
};

}  // namespace tolvane::update
