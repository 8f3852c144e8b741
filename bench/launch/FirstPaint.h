#pragma once

// Both launch programs end the same way: when the station table is first painted with rows in it,
// they print the monotonic clock in nanoseconds and end at once, so that the launcher can time start to
// painted list from outside and no tear-down is counted.

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tolvane::bench {

class FirstPaint : public QObject {
public:
    // Watches every object for a paint of a viewport whose view is named `tableName` and has rows: a
    // table painted before its stations arrive is not a painted list.
    explicit FirstPaint(QString tableName) : tableName_(std::move(tableName)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_ && showsRows(watched)) {
            seen_ = true;
            // Handled once this paint and the flush of the window it belongs to are done, ahead of
            // what the program queued for after its first frame: that work does not hold up the list.
            QCoreApplication::postEvent(this, new QEvent(painted), Qt::HighEventPriority);
        }
        return false;
    }

    bool event(QEvent* event) override {
        if (event->type() != painted) return QObject::event(event);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        std::_Exit(0);
    }

private:
    bool showsRows(QObject* watched) const {
        const auto* view = qobject_cast<const QAbstractItemView*>(watched->parent());
        return view && view->objectName() == tableName_ && view->viewport() == watched && view->model() &&
               view->model()->rowCount() > 0;
    }

    static constexpr QEvent::Type painted = QEvent::User;

    QString tableName_;
    bool seen_ = false;
};

}  // namespace tolvane::bench
