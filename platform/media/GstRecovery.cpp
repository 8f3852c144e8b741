#include "GstEngineInternals.h"

#include <algorithm>

#include "FailureDescription.h"

namespace tolvane {

// An empty task ends the thread.
void GstMediaEngine::Core::enqueue(std::function<void()> task) {
    {
        std::lock_guard lock(queueMutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
}

// The engine's own thread.
void GstMediaEngine::Core::run() {
    std::optional<Clock::time_point> due;
    std::unique_lock queue(queueMutex_);
    while (!quitting_) {
        const auto ready = [this] { return !tasks_.empty(); };
        if (due)
            wake_.wait_until(queue, *due, ready);
        else
            wake_.wait(queue, ready);
        std::deque<std::function<void()>> taken;
        taken.swap(tasks_);
        queue.unlock();
        for (std::function<void()>& task : taken) {
            if (!task) {
                quitting_ = true;
                break;
            }
            task();
        }
        if (quitting_) {
            closeStream();
            drop.reset();
        } else {
            due = attend();
        }
        queue.lock();
    }
    tasks_.clear();
    queue.unlock();
    ended.set_value();
}

void GstMediaEngine::Core::handle(const Event& event) {
    if (!stream || event.serial != stream->serial) return;
    if (event.kind == Event::Kind::playing) {
        if (drop) qCInfo(mediaLog) << "item" << token << "plays again";
        drop.reset();
        return;
    }
    if (event.kind == Event::Kind::ended && !drop && stream->pipeline != nullptr) {
        // A recording that ends has ended; only a live stream, which has no length, dropped.
        gint64 length = 0;
        if (gst_element_query_duration(stream->pipeline, GST_FORMAT_TIME, &length) && length > 0) return;
    }
    dropped(event);
}

// The stream broke off, or a connection made again to it failed.
void GstMediaEngine::Core::dropped(const Event& event) {
    closeStream();
    const Clock::time_point now = Clock::now();
    if (!drop) {
        drop = std::make_unique<Drop>(Drop{now, options.firstRetry, {}, std::nullopt});
        qCInfo(mediaLog) << "item" << token << "dropped; connecting again";
    } else if (drop->next) {
        return;
    } else {
        drop->pause = std::min<Clock::duration>(drop->pause * 2, options.longestRetry);
    }
    if (event.kind == Event::Kind::failed) drop->lastFault = event.fault;
    drop->next = now + drop->pause;
}

// Starts the connection that is due, or gives up once the window has passed; the next moment
// that needs attention.
std::optional<GstMediaEngine::Core::Clock::time_point> GstMediaEngine::Core::attend() {
    if (!drop) return std::nullopt;
    const Clock::time_point now = Clock::now();
    const Clock::time_point end = drop->at + options.recoveryWindow;
    if (now >= end) {
        giveUp();
        return std::nullopt;
    }
    if (drop->next && now >= *drop->next) {
        drop->next.reset();
        startStream(true);
    }
    return drop && drop->next ? std::min(end, *drop->next) : end;
}

// The window passed without the stream coming back: it fails with what went wrong last.
void GstMediaEngine::Core::giveUp() {
    closeStream();
    std::string description = "The stream broke off and could not be resumed.";
    FailureCause cause = FailureCause::station;
    if (drop->lastFault) {
        description = describeFailure(*drop->lastFault);
        cause = causeOf(*drop->lastFault);
    }
    drop.reset();
    qCWarning(mediaLog) << "item" << token << "failed; it did not come back -" << description.c_str();
    if (listener) listener->failed(token, description, cause);
}

}  // namespace tolvane
