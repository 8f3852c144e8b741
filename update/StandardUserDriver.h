#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "update/UserDriver.h"

namespace tolvane::update {

// The dynamic property that marks the updater's own windows; its value is the updater's bundle
// identifier setting, so that other code can recognise those windows.
inline constexpr const char* windowMarkerProperty = "tolvaneUpdaterBundle";

// The updater's own small windows, one at a time. Each window is marked with
// windowMarkerProperty; none shows remote content.
class StandardUserDriver : public QObject, public UserDriver {
    Q_OBJECT

public:
    using NotesToText = std::function<QString(const std::optional<QString>&, const std::optional<QString>&)>;

    // `notesToText` turns an item's description into plain text for the update window.
    StandardUserDriver(QString bundleIdentifier, NotesToText notesToText, QObject* parent = nullptr);
    ~StandardUserDriver() override;

    // The window on show now, if any.
    QWidget* window() const { return window_; }

    void showUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply) override;
    bool answersFocus() const override { return true; }
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;
    void showUpdatePermissionRequest(const PermissionRequest& request,
                                     std::function<void(PermissionResponse)> reply) override;
    void showUserInitiatedUpdateCheck(Callback cancellation) override;
    void showUpdateReleaseNotes(const QByteArray& data) override;
    void showUpdateReleaseNotesFailedToDownload(const UpdaterError& error) override;
    void showUpdateNotFound(const UpdaterError& error, Callback acknowledgement) override;
    void showUpdaterError(const UpdaterError& error, Callback acknowledgement) override;
    void showDownloadInitiated(Callback cancellation) override;
    void showDownloadDidReceiveExpectedContentLength(quint64 length) override;
    void showDownloadDidReceiveData(quint64 length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double progress) override;
    void showReadyToInstallAndRelaunch(Reply reply) override;
    void showInstallingUpdate(bool applicationTerminated, Callback retryTerminatingApplication) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, Callback acknowledgement) override;

private:
    void present(QWidget* window);
    void closeWindow();
    void showMessage(const QString& title, const QString& text, bool warning, Callback acknowledgement);
    void showProgress(const QString& title, Callback cancellation);

    QString bundleIdentifier_;
    NotesToText notesToText_;
    QPointer<QWidget> window_;
    quint64 expected_ = 0;
    quint64 received_ = 0;
};

}  // namespace tolvane::update
