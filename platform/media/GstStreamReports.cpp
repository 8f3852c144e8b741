/*
 * Turns what a stream's pipeline posts on its bus into reports of failure, playing and end.
 * onBusMessage sorts the messages, classifyError makes a StreamFault of an error, and the report
 * methods hand the result to the listener or to tell(). The flags closed, failed and playing,
 * changed under reportMutex, decide which reports still go out. The HTTP status and certificate
 * flags are collected beforehand, since an error may arrive without them.
 */
#include "GstEngineInternals.h"

#include <algorithm>
#include <cmath>

#include "FailureDescription.h"

namespace tolvane {

namespace {

using StreamRef = std::shared_ptr<GstMediaEngine::Stream>;

// Any flag besides expired and bad identity makes the certificate untrusted: expired with an
// unknown authority is untrusted. With only those two left expiry wins, so expired plus bad
// identity gives expired.
StreamFault::Certificate certificateFault(unsigned flags) {
    if (flags == 0) return StreamFault::Certificate::accepted;
    if ((flags & ~unsigned{G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_BAD_IDENTITY}) != 0)
        return StreamFault::Certificate::untrusted;
    if (flags & G_TLS_CERTIFICATE_EXPIRED) return StreamFault::Certificate::expired;
    return StreamFault::Certificate::otherHost;
}

// The last status seen on the bus is the starting value; a status in the error's own details
// replaces it. The origin is checked before the error code, so a source's error never becomes
// notAudio. If no branch applies, kind keeps the value StreamFault starts with.
StreamFault classifyError(GstMessage* message, unsigned lastHttpStatus, unsigned certificateFlags) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    StreamFault fault;
    fault.httpStatus = lastHttpStatus;
    fault.certificate = certificateFault(certificateFlags);
    // The details stay the message's property and are not freed here; error and debug are copies
    // and are.
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(message, &details);
    guint status = 0;
    if (details != nullptr && gst_structure_get_uint(details, "http-status-code", &status))
        fault.httpStatus = status;

    GstObject* origin = GST_MESSAGE_SRC(message);
    const bool fromSource = origin != nullptr && GST_IS_ELEMENT(origin) && GST_IS_URI_HANDLER(origin) &&
                            gst_uri_handler_get_uri_type(GST_URI_HANDLER(origin)) == GST_URI_SRC;
    if (fromSource) {
        const gchar* redirectedTo =
            details != nullptr ? gst_structure_get_string(details, "http-redirect-uri") : nullptr;
        fault.kind = redirectedTo != nullptr && gaveUpRedirecting(fault.httpStatus, redirectedTo)
                         ? StreamFault::Kind::redirectLoop
                         : StreamFault::Kind::source;
    } else if (error != nullptr &&
               ((error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN) ||
                (error->domain == GST_STREAM_ERROR && (error->code == GST_STREAM_ERROR_TYPE_NOT_FOUND ||
                                                       error->code == GST_STREAM_ERROR_WRONG_TYPE ||
                                                       error->code == GST_STREAM_ERROR_CODEC_NOT_FOUND)))) {
        fault.kind = StreamFault::Kind::notAudio;
    } else if (fault.httpStatus >= 300) {
        // The error came from another element, yet the last HTTP status was a redirect or an error
        // such as 404, so the source is blamed.
        fault.kind = StreamFault::Kind::source;
    }
    if (error != nullptr) g_error_free(error);
    g_free(debug);
    return fault;
}

// The climb starts at object itself, so the ancestor counts as within itself. A message without a
// source gives false.
bool isWithin(GstObject* object, GstElement* ancestor) {
    if (ancestor == nullptr) return false;
    for (; object != nullptr; object = GST_OBJECT_PARENT(object))
        if (object == GST_OBJECT(ancestor)) return true;
    return false;
}

}  // namespace

// Runs on the thread that posts the message; it only reads the message and reports.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    const StreamRef& stream = *static_cast<StreamRef*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            StreamFault fault =
                classifyError(message, stream->httpStatus.load(), stream->tlsVerdict->refusedFlags.load());
            // The sound server went away, or the output is gone.
            if (isWithin(GST_MESSAGE_SRC(message), stream->output)) fault = {StreamFault::Kind::output, 0};
            stream->reportFailure(fault);
            break;
        }
        case GST_MESSAGE_EOS:
            stream->reportEnded();
            break;
        case GST_MESSAGE_ELEMENT: {
            // The status is kept for classifyError, which may get an error that carries none.
            const GstStructure* s = gst_message_get_structure(message);
            guint status = 0;
            if (s != nullptr && gst_structure_has_name(s, "http-headers") &&
                gst_structure_get_uint(s, "http-status-code", &status))
                stream->httpStatus = status;
            break;
        }
        case GST_MESSAGE_STATE_CHANGED:
            // Elements inside the pipeline post state changes of their own; only the pipeline's
            // drive the schedule.
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(stream->pipeline)) {
                GstState oldState;
                GstState state;
                gst_message_parse_state_changed(message, &oldState, &state, nullptr);
                if (state == GST_STATE_PLAYING) {
                    if (GstClock* clock = gst_element_get_clock(stream->pipeline)) {
                        stream->schedule->start(clock, gst_element_get_base_time(stream->pipeline));
                        gst_object_unref(clock);
                    }
                    if (!stream->watchesOutput) stream->reportPlaying();
                } else if (oldState == GST_STATE_PLAYING) {
                    stream->schedule->hold();
                }
            }
            break;
        default:
            break;
    }
    // A dropped message is the handler's to release; it holds its source, so one kept would keep
    // the whole pipeline alive.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// Taking reportMutex waits for a report in progress; after that, closed turns later ones away.
// Code that needs both mutexes must take stateMutex first, as here, or the two could deadlock.
void GstMediaEngine::Stream::close() {
    {
        std::lock_guard stateLock(stateMutex);
        std::lock_guard lock(reportMutex);
        closed = true;
    }
    schedule->clear();
    cancelDryCheck();
}

// While failed is set, the further errors that a broken pipeline can post return at once.
// options.offline is asked last, and only for a source fault with status 0 and no certificate
// complaint, so a 503 stays a source fault. A failure before playing, with again unset, goes
// straight to the listener; otherwise it goes through tell().
void GstMediaEngine::Stream::reportFailure(StreamFault fault) {
    std::lock_guard lock(reportMutex);
    if (closed || failed) return;
    failed = true;
    // No server answered: when this machine has no network at all, that says nothing of the
    // station.
    if (fault.kind == StreamFault::Kind::source && fault.httpStatus == 0 &&
        fault.certificate == StreamFault::Certificate::accepted && options.offline && options.offline())
        fault.kind = StreamFault::Kind::offline;
    const std::string description = describeFailure(fault);
    qCWarning(mediaLog) << "item" << token
                        << (again     ? "failed again;"
                            : playing ? "dropped;"
                                      : "failed;")
                        << "HTTP status" << fault.httpStatus << "-" << description.c_str();
    if (playing || again) {
        tell({serial, Event::Kind::failed, fault});
    } else if (listener != nullptr) {
        listener->failed(token, description, causeOf(fault));
    }
}

void GstMediaEngine::Stream::reportPlaying() {
    std::lock_guard lock(reportMutex);
    if (closed || failed || playing) return;
    playing = true;
    qCDebug(mediaLog) << "item" << token << (again ? "plays again" : "playing");
    if (again)
        tell({serial, Event::Kind::playing, {}});
    else if (listener != nullptr)
        listener->playing(token);
}

// The end of the stream was played.
void GstMediaEngine::Stream::reportEnded() {
    std::lock_guard lock(reportMutex);
    // An end that comes before playing was reported, with again unset, brings no event.
    if (closed || failed || !(playing || again)) return;
    qCDebug(mediaLog) << "item" << token << "ended";
    tell({serial, Event::Kind::ended, {}});
}

// The level is stored before the property is set, because setting it can lead to
// serverVolumeChanged, which compares against volumeSet. With neither element present the level is
// only remembered.
void GstMediaEngine::Stream::applyVolume(double level) {
    volumeSet = level;
    if (serverVolume != nullptr)
        g_object_set(serverVolume, "volume", level, "mute", FALSE, nullptr);
    else if (volume != nullptr)
        g_object_set(volume, "volume", level, nullptr);
}

// The output's volume or mute changed, by us or on the sound server; a mute is silence.
void GstMediaEngine::Stream::serverVolumeChanged() {
    gdouble level = 0;
    gboolean mute = FALSE;
    g_object_get(serverVolume, "volume", &level, "mute", &mute, nullptr);
    const double heard = mute ? 0.0 : std::clamp(level, 0.0, 1.0);
    // Our own change comes back as a match: after applyVolume(0.5) the difference is about 0 and
    // nothing is reported. A mute at 0.5 is heard as 0, differs by 0.5 and goes on to the
    // listener.
    if (std::abs(heard - volumeSet.load()) < 0.005) return;
    volumeSet = heard;
    std::lock_guard lock(reportMutex);
    if (closed) return;
    // The next start keeps what the mixer set.
    *engineVolume = heard;
    qCDebug(mediaLog) << "item" << token << "volume set on the sound server";
    if (listener != nullptr) listener->volumeChanged(token, heard);
}

}  // namespace tolvane
