#include "platform/instance/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSysInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tolvane {

namespace {

constexpr const char* interfaceName = "org.tolvane.Tolvane";

QDBusMessage call(const char* method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        SingleInstance::serviceName, SingleInstance::objectPath, interfaceName, QString::fromLatin1(method));
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
}

}  // namespace

SingleInstance::SingleInstance(const QString& lockPath, QObject* parent)
    : QObject(parent), lockPath_(lockPath), lock_(std::make_unique<QLockFile>(lockPath)) {
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    // Only a lock whose process is gone is stale, however old it is.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (raise_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPath);
        bus.unregisterService(serviceName);
    }
}

bool SingleInstance::claim() {
    if (lock_->tryLock(0)) return true;
    const QString token = launchToken();
    if (raiseFirst(token)) return false;
    // No lock file can be made here (a read-only or missing data folder): the name on the session
    // bus stands in for it, so a second launch still finds the first.
    if (lock_->error() != QLockFile::LockFailedError) return claimBusName();
    switch (takeOver()) {
        case TakeOver::taken:
            return true;
        case TakeOver::impossible:
            // A stale lock that stays (the folder cannot be changed) would keep every launch out;
            // the bus name stands in for it as well.
            return claimBusName();
        case TakeOver::held:
            break;
    }
    qWarning("Tolvane runs already: a process holds %s but did not answer.",
             qPrintable(QDir::toNativeSeparators(lockPath_)));
    return false;
}

bool SingleInstance::claimWhenReleased(std::chrono::milliseconds patience) {
    if (lock_->tryLock(static_cast<int>(patience.count()))) return true;
    return claim();
}

SingleInstance::TakeOver SingleInstance::takeOver() {
    const QString path = lockPath_;
    std::optional<bool> held = heldByProcess(path);
    if (!held) {
        // Where the system cannot tell, the file's own words: a lock that names no process or
        // another machine is no one's here.
        qint64 pid = 0;
        QString host, program;
        held = lock_->getLockInfo(&pid, &host, &program) &&
               (host.isEmpty() || host == QSysInfo::machineHostName());
    }
    if (*held) return TakeOver::held;
    // Two launches taking over at once: one removes the file, and the other finds it held again.
    QLockFile removing(path + QStringLiteral(".rmlock"));
    if (!removing.tryLock(0))
        return removing.error() == QLockFile::LockFailedError ? TakeOver::held : TakeOver::impossible;
    if (heldByProcess(path) == true) return TakeOver::held;
    if (!QFile::remove(path) && QFile::exists(path)) return TakeOver::impossible;
    return lock_->tryLock(0) ? TakeOver::taken : TakeOver::held;
}

bool SingleInstance::claimBusName() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return true;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) return true;
    // Another launch took the name first: it runs.
    raiseFirst(launchToken());
    return false;
}

std::optional<bool> SingleInstance::heldByProcess(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? std::optional(false) : std::nullopt;
    std::optional<bool> held;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        held = false;
    } else if (errno == EWOULDBLOCK) {
        held = true;
    }
    ::close(fd);
    return held;
}

bool SingleInstance::listen(std::function<void(const QString&)> raise) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots)) return false;
    if (!bus.registerService(serviceName)) {
        bus.unregisterObject(objectPath);
        return false;
    }
    raise_ = std::move(raise);
    return true;
}

bool SingleInstance::raiseFirst(const QString& activationToken) {
    if (!QDBusConnection::sessionBus().isConnected()) return false;
    QDBusMessage reply = call("Activate", {activationToken});
    // A first process of an older build knows only the call without a token.
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QDBusError::errorString(QDBusError::UnknownMethod))
        reply = call("Raise", {});
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString SingleInstance::launchToken() {
    const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return wayland.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : wayland;
}

std::optional<QByteArray> SingleInstance::tokenVariable(const QString& platformName) {
    if (platformName.startsWith(QLatin1String("wayland"))) return QByteArrayLiteral("XDG_ACTIVATION_TOKEN");
    return std::nullopt;
}

void SingleInstance::withActivationToken(const QString& activationToken, const std::function<void()>& raise) {
    const std::optional<QByteArray> variable = tokenVariable(QGuiApplication::platformName());
    if (!variable || activationToken.isEmpty()) {
        raise();
        return;
    }
    qputenv(variable->constData(), activationToken.toUtf8());
    raise();
    // The platform takes the token as it activates the window; one left over must reach neither a
    // later activation nor the programs this one starts.
    qunsetenv(variable->constData());
}

void SingleInstance::Raise() {
    Activate(QString());
}

void SingleInstance::Activate(const QString& activationToken) {
    if (raise_) raise_(activationToken);
}

}  // namespace tolvane
