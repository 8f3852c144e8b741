#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace tolvane {

// Keeps the program to one process per user: the first holds a lock file and answers a D-Bus
// call that raises its window; a later one hands over through that call and ends.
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

    // True when this process is the first (a lock left by a process that is gone is taken over),
    // and also when the lock cannot be made at all, so a read-only folder does not stop the program.
    bool claim();
    // For a successor: waits up to `patience` for the process that holds the lock to let it go,
    // then claims it as claim() does.
    bool claimWhenReleased(std::chrono::milliseconds patience);
    // The first process's answer to a later launch; false without a session bus.
    bool listen(std::function<void()> raise);
    // A later launch asks the first to raise its window; false when no one answered.
    static bool raiseFirst();

public slots:
    Q_SCRIPTABLE void Raise();

private:
    std::unique_ptr<QLockFile> lock_;
    std::function<void()> raise_;
};

}  // namespace tolvane
