#include "GstEngineInternals.h"

#include <algorithm>

#include "FailureDescription.h"

namespace tolvane {

void GstMediaEngine::post(Event event) {
    {
        std::lock_guard lock(eventsMutex_);
        events_.push_back(std::move(event));
    }
    wake_.notify_all();
}

// The engine's own thread: it connects again the items that dropped.
void GstMediaEngine::recover() {
    std::optional<Clock::time_point> due;
    std::unique_lock events(eventsMutex_);
    for (;;) {
        const auto ready = [this] { return quitting_ || !events_.empty(); };
        if (due)
            wake_.wait_until(events, *due, ready);
        else
            wake_.wait(events, ready);
        if (quitting_) return;
        std::vector<Event> taken;
        taken.swap(events_);
        events.unlock();
        {
            std::lock_guard lock(mutex_);
            for (const Event& event : taken) handle(event);
            due = attend();
        }
        events.lock();
    }
}

void GstMediaEngine::handle(const Event& event) {
    if (!stream_ || event.serial != stream_->serial) return;
    if (event.kind == Event::Kind::playing) {
        if (drop_) qCInfo(mediaLog) << "item" << token_ << "plays again";
        drop_.reset();
        return;
    }
    if (event.kind == Event::Kind::ended && !drop_ && stream_->pipeline != nullptr) {
        // A recording that ends has ended; only a live stream, which has no length, dropped.
        gint64 length = 0;
        if (gst_element_query_duration(stream_->pipeline, GST_FORMAT_TIME, &length) && length > 0) return;
    }
    dropped(event);
}

// The stream broke off, or a connection made again to it failed.
void GstMediaEngine::dropped(const Event& event) {
    closeStream();
    const Clock::time_point now = Clock::now();
    if (!drop_) {
        drop_ = std::make_unique<Drop>(Drop{now, options_.firstRetry, {}, std::nullopt});
        qCInfo(mediaLog) << "item" << token_ << "dropped; connecting again";
    } else if (drop_->next) {
        return;
    } else {
        drop_->pause = std::min<Clock::duration>(drop_->pause * 2, options_.longestRetry);
    }
    if (event.kind == Event::Kind::failed) drop_->lastFault = event.fault;
    drop_->next = now + drop_->pause;
}

// Starts the connection that is due, or gives up once the window has passed; the next moment
// that needs attention.
std::optional<GstMediaEngine::Clock::time_point> GstMediaEngine::attend() {
    if (!drop_) return std::nullopt;
    const Clock::time_point now = Clock::now();
    const Clock::time_point end = drop_->at + options_.recoveryWindow;
    if (now >= end) {
        giveUp();
        return std::nullopt;
    }
    if (drop_->next && now >= *drop_->next) {
        drop_->next.reset();
        startStream(true);
    }
    return drop_ && drop_->next ? std::min(end, *drop_->next) : end;
}

// The window passed without the stream coming back: it fails with what went wrong last.
void GstMediaEngine::giveUp() {
    closeStream();
    std::string description = "The stream broke off and could not be resumed.";
    FailureCause cause = FailureCause::station;
    if (drop_->lastFault) {
        description = describeFailure(*drop_->lastFault);
        cause = causeOf(*drop_->lastFault);
    }
    drop_.reset();
    qCWarning(mediaLog) << "item" << token_ << "failed; it did not come back -" << description.c_str();
    if (listener_ != nullptr) listener_->failed(token_, description, cause);
}

}  // namespace tolvane
