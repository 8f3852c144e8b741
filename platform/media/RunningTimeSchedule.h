#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tolvane {

// Runs actions when a pipeline's clock reaches given running times, that is when the audio of
// that moment reaches the output. Actions wait while the pipeline is not playing; once it plays
// (again), they are timed against its clock and base time. Actions due together run in the order
// they were added. Thread-safe; actions run on the clock's thread.
class RunningTimeSchedule : public std::enable_shared_from_this<RunningTimeSchedule> {
public:
    ~RunningTimeSchedule();

    // An invalid running time runs the action at once.
    void at(GstClockTime runningTime, std::function<void()> action);
    // The pipeline has reached the playing state with this clock and base time.
    void start(GstClock* clock, GstClockTime baseTime);
    // The pipeline left the playing state: pending actions wait for the next start.
    void hold();
    // Drops every pending action.
    void clear();

private:
    struct Entry {
        uint64_t order;
        GstClockTime runningTime;
        std::function<void()> action;
        GstClockID id = nullptr;
    };
    struct Wakeup {
        std::weak_ptr<RunningTimeSchedule> schedule;
        uint64_t order;
    };

    static gboolean onClock(GstClock*, GstClockTime, GstClockID, gpointer data);
    void wake(uint64_t order);
    void arm(Entry& entry);
    void disarmAll();

    std::mutex mutex_;
    std::vector<Entry> entries_;
    uint64_t nextOrder_ = 0;
    GstClock* clock_ = nullptr;
    GstClockTime baseTime_ = 0;
};

}  // namespace tolvane
