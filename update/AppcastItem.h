#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace tolvane::update {

// The file an update item offers, with what it must be before anything touches it.
struct Enclosure {
    QUrl url;
    quint64 length = 0;
    QByteArray signature;  // the detached Ed25519 signature, 64 bytes
    QString type;
};

// One offered update, as read from the feed.
struct AppcastItem {
    QString title;
    QString build;           // compared with the running build
    QString displayVersion;  // shown; the build when the feed gives none
    bool critical = false;
    bool informationOnly = false;
    std::optional<QString> itemDescription;
    std::optional<QString> descriptionFormat;
    std::optional<QUrl> releaseNotesURL;
    std::optional<QUrl> fullReleaseNotesURL;
    std::optional<QUrl> infoURL;  // the release page of an information-only item
    std::optional<Enclosure> enclosure;
    QDateTime date;
};

// Where the update session stands when an update is offered.
struct UpdateState {
    bool userInitiated = false;
    int stage = 0;  // 1 downloaded, 2 installing, anything else not downloaded
};

enum class UserUpdateChoice : int { Skip = 0, Install = 1, Dismiss = 2 };

struct UpdaterError {
    QString localizedDescription;
};

struct PermissionRequest {};

struct PermissionResponse {
    bool automaticChecks = true;
};

}  // namespace tolvane::update
