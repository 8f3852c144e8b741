#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <initializer_list>
#include <memory>

namespace tolvane {

// Turns process signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT) into a Qt signal on the main thread.
// The handler only writes the signal's number to a pipe; everything else happens in the event
// loop. One bridge per process.
class SignalBridge : public QObject {
    Q_OBJECT

public:
    explicit SignalBridge(std::initializer_list<int> signals_, QObject* parent = nullptr);
    ~SignalBridge() override;

signals:
    void received(int signal);

private:
    void drain();

    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tolvane
