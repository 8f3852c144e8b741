#include "GstEngineInternals.h"

#include <cstring>

namespace tolvane {

namespace {

// After the start, the audio queue in front of the output holds only what arrived ahead of the
// first audio. When a network stall drains it, the stream pauses until the queue holds this much
// and then plays on with that reserve, which absorbs later stalls. Only while the stream waits
// does the queue take the reserve; then it drains to its own limits and the reserve stays upstream
// of the ICY reader, so titles keep their timing.
constexpr guint64 kStallReserve = 2 * GST_SECOND;

// A live stream that arrives as fast as it plays leaves the output queue empty between its buffers
// all the time while the output still holds audio. The stream has run dry only when nothing more
// has reached the queue this long after the audio handed to the output ends.
constexpr GstClockTime kDryAfter = 200 * GST_MSECOND;

using StreamRef = std::shared_ptr<GstMediaEngine::Stream>;
using Stream = GstMediaEngine::Stream;

struct OutputQueueWatch {
    StreamRef stream;
    GstElement* queue;
    GstElement* pipeline;
};

void onOutputQueueEmpty(GstElement*, gpointer data) {
    const auto& watch = *static_cast<OutputQueueWatch*>(data);
    watch.stream->outputQueueEmpty(watch.queue, watch.pipeline);
}

void onOutputQueueFull(GstElement*, gpointer data) {
    const auto& watch = *static_cast<OutputQueueWatch*>(data);
    watch.stream->outputFilled(watch.queue, watch.pipeline, false);
}

GstPadProbeReturn onOutputQueueInput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    const auto& watch = *static_cast<OutputQueueWatch*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        watch.stream->audioQueued();
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
               event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
        watch.stream->outputFilled(watch.queue, watch.pipeline, true);
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onOutputQueueOutput(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const GstClockTime start = runningTimeOf(pad, buffer);
    if (GST_CLOCK_TIME_IS_VALID(start) && GST_BUFFER_DURATION_IS_VALID(buffer))
        (*static_cast<StreamRef*>(data))->audioHandedOut(start + GST_BUFFER_DURATION(buffer));
    return GST_PAD_PROBE_OK;
}

}  // namespace

// The queue of decoded audio in front of the output: playsink's own.
bool isOutputQueue(GstElement* element) {
    if (factoryName(element) != "queue" || std::strcmp(GST_OBJECT_NAME(element), "aqueue") != 0) return false;
    for (GstObject* parent = GST_OBJECT_PARENT(element); parent != nullptr;
         parent = GST_OBJECT_PARENT(parent))
        if (GST_IS_ELEMENT(parent) && factoryName(GST_ELEMENT(parent)) == "playsink") return true;
    return false;
}

// The output queue tells when it runs dry and when it is full.
void watchOutputQueue(GstElement* queue, GstElement* pipeline, const StreamRef& stream) {
    g_object_get(queue, "max-size-time", &stream->outputQueueTime, "max-size-buffers",
                 &stream->outputQueueBuffers, nullptr);
    g_object_set(queue, "silent", FALSE, nullptr);
    const OutputQueueWatch watch{stream, queue, pipeline};
    g_signal_connect_data(queue, "underrun", G_CALLBACK(onOutputQueueEmpty), new OutputQueueWatch(watch),
                          deleteBoxedClosure<OutputQueueWatch>, GConnectFlags{});
    g_signal_connect_data(queue, "overrun", G_CALLBACK(onOutputQueueFull), new OutputQueueWatch(watch),
                          deleteBoxedClosure<OutputQueueWatch>, GConnectFlags{});
    if (GstPad* sink = gst_element_get_static_pad(queue, "sink")) {
        gst_pad_add_probe(
            sink,
            static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
            onOutputQueueInput, new OutputQueueWatch(watch), deleteBoxed<OutputQueueWatch>);
        gst_object_unref(sink);
    }
    if (GstPad* src = gst_element_get_static_pad(queue, "src")) {
        gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, onOutputQueueOutput, new StreamRef(stream),
                          deleteBoxed<StreamRef>);
        gst_object_unref(src);
    }
}

void GstMediaEngine::Stream::audioQueued() {
    std::lock_guard lock(dryMutex);
    ++buffersQueued;
    cancelDryCheckLocked();
}

void GstMediaEngine::Stream::audioHandedOut(GstClockTime end) {
    if (!GST_CLOCK_TIME_IS_VALID(end)) return;
    std::lock_guard lock(dryMutex);
    handedOutEnd = end;
}

// The output queue is empty: unless audio reaches it before the output has played what it was
// handed, the stream has run dry.
void GstMediaEngine::Stream::outputQueueEmpty(GstElement* queue, GstElement* pipeline) {
    {
        std::lock_guard lock(reportMutex);
        if (closed || failed || !playing || refilling || ended) return;
    }
    GstClock* clock = gst_element_get_clock(pipeline);
    if (clock == nullptr) return;
    const GstClockTime base = gst_element_get_base_time(pipeline);
    {
        std::lock_guard lock(dryMutex);
        cancelDryCheckLocked();
        if (GST_CLOCK_TIME_IS_VALID(handedOutEnd)) {
            dryCheck = gst_clock_new_single_shot_id(clock, base + handedOutEnd + kDryAfter);
            struct Check {
                std::weak_ptr<Stream> stream;
                GstElement* queue;
                GstElement* pipeline;
                uint64_t queuedBefore;
            };
            gst_clock_id_wait_async(
                dryCheck,
                [](GstClock*, GstClockTime, GstClockID, gpointer data) -> gboolean {
                    const auto& check = *static_cast<Check*>(data);
                    if (auto stream = check.stream.lock()) {
                        bool dry = false;
                        {
                            std::lock_guard lock(stream->dryMutex);
                            dry = stream->buffersQueued == check.queuedBefore;
                        }
                        if (dry) stream->outputRanDry(check.queue, check.pipeline);
                    }
                    return TRUE;
                },
                new Check{weak_from_this(), queue, pipeline, buffersQueued},
                [](gpointer data) { delete static_cast<Check*>(data); });
        }
    }
    gst_object_unref(clock);
}

void GstMediaEngine::Stream::cancelDryCheck() {
    std::lock_guard lock(dryMutex);
    cancelDryCheckLocked();
}

void GstMediaEngine::Stream::cancelDryCheckLocked() {
    if (dryCheck == nullptr) return;
    gst_clock_id_unschedule(dryCheck);
    gst_clock_id_unref(dryCheck);
    dryCheck = nullptr;
}

// A stall: the stream ran dry after the start. The stream's state is unchanged; no report is
// made.
void GstMediaEngine::Stream::outputRanDry(GstElement* queue, GstElement* pipeline) {
    {
        std::lock_guard lock(reportMutex);
        if (closed || failed || !playing || refilling || ended) return;
        refilling = true;
        g_object_set(queue, "max-size-time", kStallReserve, "max-size-buffers", 0u, nullptr);
    }
    qCDebug(mediaLog) << "item" << token << "stalled; waiting for its reserve";
    applyRefilling(pipeline);
}

// The output queue is full, or the end of the stream reached it.
void GstMediaEngine::Stream::outputFilled(GstElement* queue, GstElement* pipeline, bool end) {
    {
        std::lock_guard lock(reportMutex);
        ended = ended || end;
        if (!refilling) return;
        refilling = false;
        g_object_set(queue, "max-size-time", outputQueueTime, "max-size-buffers", outputQueueBuffers,
                     nullptr);
    }
    qCDebug(mediaLog) << "item" << token << "plays on";
    applyRefilling(pipeline);
}

// Pauses or resumes the pipeline as `refilling` says when the call runs; state changes are
// not made from a streaming thread.
void GstMediaEngine::Stream::applyRefilling(GstElement* pipeline) {
    gst_element_call_async(
        pipeline,
        [](GstElement* element, gpointer data) {
            Stream& stream = **static_cast<std::shared_ptr<Stream>*>(data);
            std::lock_guard stateLock(stream.stateMutex);
            bool pause = false;
            {
                std::lock_guard lock(stream.reportMutex);
                if (stream.closed) return;
                pause = stream.refilling;
            }
            gst_element_set_state(element, pause ? GST_STATE_PAUSED : GST_STATE_PLAYING);
        },
        new std::shared_ptr<Stream>(shared_from_this()), deleteBoxed<std::shared_ptr<Stream>>);
}

}  // namespace tolvane
