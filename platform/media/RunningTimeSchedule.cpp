/*
 * Keeps a list of actions, each with a running time, and sets one single-shot GStreamer clock wait
 * per action while it holds a clock. A wait that fires goes through onClock() to wake(), which
 * takes the due entries off the list and runs them. The mutex guards the entries, the clock and
 * the base time, and wake() lets go of it before running actions, so an action may call back into
 * the schedule.
 */
#include "RunningTimeSchedule.h"

#include <algorithm>

namespace tolvane {

RunningTimeSchedule::~RunningTimeSchedule() {
    clear();
}

void RunningTimeSchedule::at(GstClockTime runningTime, std::function<void()> action) {
    if (!GST_CLOCK_TIME_IS_VALID(runningTime)) {
        action();
        return;
    }
    std::lock_guard lock(mutex_);
    entries_.push_back({nextOrder_++, runningTime, std::move(action)});
    if (clock_ != nullptr) arm(entries_.back());
}

void RunningTimeSchedule::start(GstClock* clock, GstClockTime baseTime) {
    std::lock_guard lock(mutex_);
    // Drops the waits and the clock reference of an earlier start, so a repeated start leaves one
    // wait per entry.
    disarmAll();
    clock_ = GST_CLOCK(gst_object_ref(clock));
    baseTime_ = baseTime;
    for (auto& entry : entries_) arm(entry);
}

void RunningTimeSchedule::hold() {
    std::lock_guard lock(mutex_);
    disarmAll();
}

void RunningTimeSchedule::clear() {
    std::lock_guard lock(mutex_);
    disarmAll();
    entries_.clear();
}

void RunningTimeSchedule::arm(Entry& entry) {
    // The clock counts absolute time: with a base time of 5 s, a running time of 2 s wakes at 7 s.
    entry.id = gst_clock_new_single_shot_id(clock_, baseTime_ + entry.runningTime);
    // The weak pointer needs the schedule to be owned by a shared_ptr; without one, lock() fails
    // and the action does not run.
    gst_clock_id_wait_async(entry.id, onClock, new Wakeup{weak_from_this(), entry.order},
                            [](gpointer p) { delete static_cast<Wakeup*>(p); });
}

void RunningTimeSchedule::disarmAll() {
    for (auto& entry : entries_) {
        if (entry.id == nullptr) continue;
        gst_clock_id_unschedule(entry.id);
        gst_clock_id_unref(entry.id);
        entry.id = nullptr;
    }
    if (clock_ != nullptr) gst_object_unref(clock_);
    clock_ = nullptr;
}

gboolean RunningTimeSchedule::onClock(GstClock*, GstClockTime, GstClockID, gpointer data) {
    const auto* wakeup = static_cast<Wakeup*>(data);
    if (auto schedule = wakeup->schedule.lock()) schedule->wake(wakeup->order);
    return TRUE;
}

void RunningTimeSchedule::wake(uint64_t order) {
    std::vector<Entry> due;
    {
        std::lock_guard lock(mutex_);
        const auto woken = std::find_if(entries_.begin(), entries_.end(), [order](const Entry& e) {
            // A wake-up that comes in after hold() finds no id and leaves the entry for the next
            // start.
            return e.order == order && e.id != nullptr;
        });
        if (woken == entries_.end()) return;
        const GstClockTime until = woken->runningTime;
        // Everything due by now runs, in the order it was added, so no action overtakes another.
        auto firstLater = std::stable_partition(entries_.begin(), entries_.end(),
                                                [until](const Entry& e) { return e.runningTime <= until; });
        due.assign(std::make_move_iterator(entries_.begin()), std::make_move_iterator(firstLater));
        entries_.erase(entries_.begin(), firstLater);
    }
    std::sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    for (auto& entry : due) {
        // Entries due along with the woken one may still have waits of their own, which are
        // cancelled here.
        if (entry.id != nullptr) {
            gst_clock_id_unschedule(entry.id);
            gst_clock_id_unref(entry.id);
        }
        entry.action();
    }
}

}  // namespace tolvane
