/*
 * Stands in for the updater's user interface in tests. Each notification adds one line to a shared
 * log, with its arguments written into the text, while replies and callbacks are moved into
 * members. Nothing is answered by itself: whatever waits for an answer waits until the test calls
 * the stored function. A stored function is replaced by the next one kept in the same member, so
 * it has to be used or copied before the updater moves on.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "update/UserDriver.h"

namespace testsupport {

// A user driver that writes down every call with its arguments and keeps the callbacks, so a
// test can answer them.
class RecordingDriver : public tolvane::update::UserDriver {
public:
    using Item = tolvane::update::AppcastItem;

    // In call order. A bool is written as 0 or 1, so a completed relaunch reads "installed 1".
    // answersFocus() leaves no entry.
    QStringList calls;
    std::optional<Item> item;
    std::optional<tolvane::update::UpdateState> state;
    Reply reply;
    Reply readyReply;
    Callback callback;  // the last cancellation, acknowledgement or retry handed over
    std::function<void(tolvane::update::PermissionResponse)> permissionReply;
    // Shared by the not-found and the error calls; the log tells which of them set it. Later calls
    // of other kinds do not clear it.
    QString error;
    bool focusAnswered = true;

    void showUpdateFound(const Item& found, const tolvane::update::UpdateState& s, Reply r) override {
        calls << QStringLiteral("updateFound %1 user=%2 stage=%3")
                     .arg(found.displayVersion)
                     .arg(s.userInitiated)
                     .arg(s.stage);
        item = found;
        state = s;
        reply = std::move(r);
    }
    bool answersFocus() const override { return focusAnswered; }
    void showUpdateInFocus() override { calls << QStringLiteral("focus"); }
    // Only logged: item, state and the stored callbacks keep their values and can still be looked
    // at after a dismissal.
    void dismissUpdateInstallation() override { calls << QStringLiteral("dismiss"); }
    void showUpdatePermissionRequest(const tolvane::update::PermissionRequest&,
                                     std::function<void(tolvane::update::PermissionResponse)> r) override {
        calls << QStringLiteral("permission");
        permissionReply = std::move(r);
    }
    void showUserInitiatedUpdateCheck(Callback cancellation) override {
        calls << QStringLiteral("checking");
        callback = std::move(cancellation);
    }
    void showUpdateReleaseNotes(const QByteArray& data) override {
        calls << QStringLiteral("notes %1").arg(QString::fromUtf8(data));
    }
    void showUpdateReleaseNotesFailedToDownload(const tolvane::update::UpdaterError& e) override {
        calls << QStringLiteral("notesFailed %1").arg(e.localizedDescription);
    }
    void showUpdateNotFound(const tolvane::update::UpdaterError& e, Callback ack) override {
        calls << QStringLiteral("notFound");
        error = e.localizedDescription;
        callback = std::move(ack);
    }
    void showUpdaterError(const tolvane::update::UpdaterError& e, Callback ack) override {
        calls << QStringLiteral("error");
        error = e.localizedDescription;
        callback = std::move(ack);
    }
    // Replaces the cancellation kept by showUserInitiatedUpdateCheck(), as both use the one
    // callback member.
    void showDownloadInitiated(Callback cancellation) override {
        calls << QStringLiteral("downloadStarted");
        callback = std::move(cancellation);
    }
    void showDownloadDidReceiveExpectedContentLength(quint64 length) override {
        calls << QStringLiteral("expected %1").arg(length);
    }
    void showDownloadDidReceiveData(quint64 length) override {
        calls << QStringLiteral("data %1").arg(length);
    }
    void showDownloadDidStartExtractingUpdate() override { calls << QStringLiteral("extracting"); }
    void showExtractionReceivedProgress(double progress) override {
        calls << QStringLiteral("progress %1").arg(progress);
    }
    // Kept apart from reply, so the answers to the offer and to the install prompt can be held at
    // the same time.
    void showReadyToInstallAndRelaunch(Reply r) override {
        calls << QStringLiteral("ready");
        readyReply = std::move(r);
    }
    void showInstallingUpdate(bool terminated, Callback retry) override {
        calls << QStringLiteral("installing %1").arg(terminated);
        callback = std::move(retry);
    }
    void showUpdateInstalledAndRelaunched(bool relaunched, Callback ack) override {
        calls << QStringLiteral("installed %1").arg(relaunched);
        callback = std::move(ack);
    }
};

}  // namespace testsupport
