#pragma once

// Both launch programs end the same way: when the station table's rows are first painted, they
// print the monotonic clock in nanoseconds and end at once, so that the launcher can time start to
// painted list from outside and no tear-down is counted.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tolvane::bench {

class FirstPaint : public QObject {
public:
    // Watches every object for a paint of a viewport whose view is named `tableName`.
    explicit FirstPaint(QString tableName) : tableName_(std::move(tableName)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->parent() &&
            watched->parent()->objectName() == tableName_ && !seen_) {
            seen_ = true;
            // After this paint and the flush of the window it belongs to.
            QTimer::singleShot(0, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    QString tableName_;
    bool seen_ = false;
};

}  // namespace tolvane::bench
