/*
 * Turns a badge label into a count and broadcasts it on the session bus as a launcher-entry
 * signal. Setting and clearing both remember the label locally, then go through the same send. A
 * signal has no reply, so nothing here learns whether a launcher took it.
 */
#include "updatebanner/BadgeSurface.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

namespace updatebanner {

LauncherEntryBadge::LauncherEntryBadge(QString desktopFileId) : desktopFileId_(std::move(desktopFileId)) {}

void LauncherEntryBadge::setLabel(const QString& label) {
    label_ = label;
    bool numeric = false;
    // A label that is not a number still has to show something: "3" sends 3, "new" sends 1.
    const qlonglong count = label.toLongLong(&numeric);
    send(numeric ? count : 1, true);
}

void LauncherEntryBadge::clear() {
    label_.reset();
    send(0, false);
}

void LauncherEntryBadge::send(qlonglong count, bool visible) const {
    QString id = desktopFileId_.isEmpty() ? QGuiApplication::desktopFileName() : desktopFileId_;
    if (id.isEmpty()) id = QGuiApplication::applicationName();
    // The suffix is added back in the address below, so "app" and "app.desktop" both end as
    // "app.desktop".
    if (id.endsWith(QStringLiteral(".desktop"))) id.chop(8);
    auto message = QDBusMessage::createSignal(
        QStringLiteral("/"), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    message << QStringLiteral("application://%1.desktop").arg(id)
            << QVariantMap{{QStringLiteral("count"), count}, {QStringLiteral("count-visible"), visible}};
    QDBusConnection::sessionBus().send(message);
}

}  // namespace updatebanner
