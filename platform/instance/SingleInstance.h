#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

// Keeps the program to one process per user: the first holds a lock file and answers a D-Bus
// call that brings its window forward; a later one hands over through that call and ends.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tolvane.Tolvane")

public:
    static constexpr const char* serviceName = "org.tolvane.Tolvane";
    static constexpr const char* objectPath = "/org/tolvane/Tolvane";
    // Set in the environment of a process started to take over from this one (after an update):
    // it waits for the lock instead of handing over to a process that is about to end.
    static constexpr const char* successorVariable = "TOLVANE_SUCCESSOR";
    static constexpr std::chrono::seconds successorPatience{10};

    // `lockPath`'s folder is created when missing.
    explicit SingleInstance(const QString& lockPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the one to run. A running process of the user's that answers is
    // asked to come forward (with this launch's activation token) and the answer is false; so it
    // is while a process holds the lock. A lock file that no process holds (empty, garbage, left
    // by a process that is gone, another machine's or another user's) is taken over. Where no lock
    // file can be made, or a stale one can be neither removed nor replaced (another user's, in a
    // folder this user cannot change), the program's name on the session bus decides instead.
    bool claim();
    // For a successor: waits up to `patience` for the process that holds the lock to let it go,
    // then claims it as claim() does.
    bool claimWhenReleased(std::chrono::milliseconds patience);
    // The first process's answer to a later launch: `raise` gets the launch's activation token,
    // empty when it had none. False without a session bus.
    bool listen(std::function<void(const QString& activationToken)> raise);
    // A later launch asks the first to come forward; false when no one answered.
    static bool raiseFirst(const QString& activationToken = {});

    // The token the desktop gave this launch for bringing a window forward: Wayland's
    // XDG_ACTIVATION_TOKEN, else the startup notification's DESKTOP_STARTUP_ID.
    static QString launchToken();
    // Runs `raise` with `activationToken` where the windowing system takes it from: a Wayland
    // compositor lets a window come forward only with one. X11 needs none.
    static void withActivationToken(const QString& activationToken, const std::function<void()>& raise);
    // The variable the platform plugin reads the token from; none where it reads none.
    static std::optional<QByteArray> tokenVariable(const QString& platformName);

    // Whether a running process holds the lock file at `path`: each holder keeps an exclusive
    // lock on it, which the system drops when the holder ends. None when that cannot be told.
    static std::optional<bool> heldByProcess(const QString& path);

public slots:
    Q_SCRIPTABLE void Raise();
    Q_SCRIPTABLE void Activate(const QString& activationToken);

private:
    // held: a running process holds the lock, or another launch is taking it over.
    enum class TakeOver { taken, held, impossible };
    TakeOver takeOver();
    bool claimBusName();

    QString lockPath_;
    std::unique_ptr<QLockFile> lock_;
    std::function<void(const QString&)> raise_;
};

}  // namespace tolvane
