#include "GstMediaEngine.h"

#include <gio/gio.h>
#include <gst/audio/streamvolume.h>
#include <gst/gst.h>
// After GLib: Qt's keyword macros would break its headers.
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkInformation>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

#include "FailureDescription.h"
#include "RecordingTlsDatabase.h"
#include "RunningTimeSchedule.h"
#include "kit/base/Url.h"
#include "kit/metadata/IcyBlockReader.h"
#include "kit/metadata/PlaylistReferenceCheck.h"
#include "kit/metadata/TsId3Extractor.h"

// State changes at debug level (QT_LOGGING_RULES="tolvane.media.debug=true"), failures as warnings.
// Outside text (addresses, tags, server messages) is never logged.
Q_LOGGING_CATEGORY(mediaLog, "tolvane.media", QtInfoMsg)

namespace tolvane {

namespace {

// playbin's GstPlayFlags: audio only. Without the buffering flag the pipeline never holds back the
// start to fill a queue; a live stream arrives at the pace it is played anyway. The volume is our
// own element in front of the output: playbin's software volume is never freed with its pipeline.
constexpr guint playFlagAudio = 0x2;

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

bool isHTTPOrHTTPS(std::string_view url) {
    const std::optional<Url> address = Url::parse(url);
    return address && address->isHTTPOrHTTPS() && url.substr(address->scheme.size()).starts_with("://");
}

bool isNonHTTPSource(GstPluginFeature* feature) {
    if (!GST_IS_ELEMENT_FACTORY(feature)) return false;
    auto* factory = GST_ELEMENT_FACTORY(feature);
    if (gst_element_factory_get_uri_type(factory) != GST_URI_SRC) return false;
    const gchar* const* protocols = gst_element_factory_get_uri_protocols(factory);
    if (protocols == nullptr) return true;
    for (int i = 0; protocols[i] != nullptr; ++i) {
        const std::string_view p = protocols[i];
        if (p != "http" && p != "https" && p != "icy" && p != "icyx") return true;
    }
    return false;
}

void onFeatureAdded(GstRegistry* registry, GstPluginFeature* feature, gpointer) {
    if (isNonHTTPSource(feature)) gst_registry_remove_feature(registry, feature);
}

// Only HTTP sources may open what a playlist names (HLS demuxers fetch playlists and keys through
// any URI source the registry offers), so every other URI source leaves this process's registry.
// Their plugins are loaded first: loading a plugin registers its elements again.
void removeNonHTTPSources() {
    GstRegistry* registry = gst_registry_get();
    GList* features = gst_registry_get_feature_list(registry, GST_TYPE_ELEMENT_FACTORY);
    for (GList* l = features; l != nullptr; l = l->next) {
        auto* feature = GST_PLUGIN_FEATURE(l->data);
        if (!isNonHTTPSource(feature)) continue;
        if (GstPlugin* plugin = gst_plugin_feature_get_plugin(feature)) {
            if (GstPlugin* loaded = gst_plugin_load(plugin)) gst_object_unref(loaded);
            gst_object_unref(plugin);
        }
    }
    gst_plugin_feature_list_free(features);
    g_signal_connect(registry, "feature-added", G_CALLBACK(onFeatureAdded), nullptr);
    features = gst_registry_get_feature_list(registry, GST_TYPE_ELEMENT_FACTORY);
    for (GList* l = features; l != nullptr; l = l->next)
        if (isNonHTTPSource(GST_PLUGIN_FEATURE(l->data)))
            gst_registry_remove_feature(registry, GST_PLUGIN_FEATURE(l->data));
    gst_plugin_feature_list_free(features);
}

void initGStreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        removeNonHTTPSources();
    });
}

// GStreamer loads plugins and the system's certificate authorities when a start first needs them,
// which made the first start of a process markedly slower than the others. This does that work
// once per process, off the caller's thread; a start that comes first waits for it.
void warmUp() {
    static std::once_flag once;
    static std::future<void> done;
    std::call_once(once, [] {
        done = std::async(std::launch::async, [] {
            initGStreamer();
            for (const char* name :
                 {"playbin",        "uridecodebin", "decodebin",     "souphttpsrc", "typefind",
                  "queue2",         "multiqueue",   "icydemux",      "id3demux",    "mpegaudioparse",
                  "mpg123audiodec", "aacparse",     "avdec_aac",     "hlsdemux",    "tsdemux",
                  "playsink",       "audioconvert", "audioresample", "volume",      "autoaudiosink",
                  "fakesink"}) {
                if (GstElement* element = gst_element_factory_make(name, nullptr))
                    gst_object_unref(gst_object_ref_sink(element));
            }
            // Typefinders live in plugins of their own; the HTTP source asks for the proxy settings.
            for (const char* plugin : {"typefindfunctions", "soup"})
                if (GstPlugin* loaded = gst_plugin_load_by_name(plugin)) gst_object_unref(loaded);
            GList* finders = gst_type_find_factory_get_list();
            for (GList* l = finders; l != nullptr; l = l->next) {
                if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(l->data)))
                    gst_object_unref(loaded);
            }
            gst_plugin_feature_list_free(finders);
            g_proxy_resolver_get_default();
            g_network_monitor_get_default();
            if (GTlsDatabase* database = g_tls_backend_get_default_database(g_tls_backend_get_default()))
                g_object_unref(database);
        });
    });
}

std::string factoryName(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory == nullptr) return {};
    return gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
}

bool factoryKlassHas(GstElement* element, const char* word) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory == nullptr) return false;
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    return klass != nullptr && std::strstr(klass, word) != nullptr;
}

template <typename T>
void deleteBoxed(gpointer p) {
    delete static_cast<T*>(p);
}

template <typename T>
void deleteBoxedClosure(gpointer p, GClosure*) {
    delete static_cast<T*>(p);
}

// An element that reads from anything but an http or https address: only souphttpsrc may fetch.
bool isForbiddenSource(GstElement* element) {
    const bool uriSource =
        GST_IS_URI_HANDLER(element) && gst_uri_handler_get_uri_type(GST_URI_HANDLER(element)) == GST_URI_SRC;
    if (!uriSource && !factoryKlassHas(element, "Source")) return false;
    if (!uriSource || factoryName(element) != "souphttpsrc") return true;
    gchar* uri = gst_uri_handler_get_uri(GST_URI_HANDLER(element));
    const bool http = uri != nullptr && isHTTPOrHTTPS(uri);
    g_free(uri);
    return !http;
}

// The HTTP source doubles its read size whenever a read comes back full, without a limit: a server
// that sends faster than the stream plays (a huge tag, a burst) makes it read and hold megabytes at a
// time, each read a buffer of its own on its way through the queues. Reads stay this small.
constexpr guint kMaxReadBytes = 64 * 1024;

GstPadProbeReturn onSourceRead(GstPad* pad, GstPadProbeInfo*, gpointer) {
    // Each read is followed by this probe before the next one begins.
    GstElement* source = GST_PAD_PARENT(pad);
    guint blocksize = 0;
    g_object_get(source, "blocksize", &blocksize, nullptr);
    if (blocksize > kMaxReadBytes) g_object_set(source, "blocksize", kMaxReadBytes, nullptr);
    return GST_PAD_PROBE_OK;
}

void limitReads(GstElement* source) {
    if (GstPad* src = gst_element_get_static_pad(source, "src")) {
        gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, onSourceRead, nullptr, nullptr);
        gst_object_unref(src);
    }
}

}  // namespace

struct GstMediaEngine::Event {
    enum class Kind { playing, failed, ended };
    // The stream it is about.
    uint64_t serial;
    Kind kind;
    StreamFault fault;
};

// One start's pipeline and everything its GStreamer threads touch. Probes and handlers hold it
// through shared pointers, so it lives until the last of them is gone.
struct GstMediaEngine::Stream : std::enable_shared_from_this<GstMediaEngine::Stream> {
    enum class TagOrigin { id3, common };

    int64_t token = 0;
    Listener* listener = nullptr;
    // The engine's number for it, and whether it connects again to an item that dropped. Once a
    // stream played, and for one that connects again, what happens to it goes to the engine's own
    // thread through `tell` instead of to the listener.
    uint64_t serial = 0;
    bool again = false;
    std::function<void(Event)> tell;
    GstElement* pipeline = nullptr;
    // What the pipeline plays into (the audio sink it was handed), and the volume: the sink's own
    // when it keeps it on the sound server, else an element in front of it. All the pipeline's.
    GstElement* output = nullptr;
    GstElement* serverVolume = nullptr;
    GstElement* volume = nullptr;
    // The volume last given to the output or taken from it, and where the engine keeps its volume.
    std::atomic<double> volumeSet{-1};
    std::atomic<double>* engineVolume = nullptr;
    Options options;
    GTlsDatabase* tlsDatabase = nullptr;
    std::shared_ptr<TlsVerdict> tlsVerdict = std::make_shared<TlsVerdict>();
    std::atomic<unsigned> httpStatus{0};

    // Held while a report is handed to the listener: reports of all threads stay in one order, and
    // none is made once the stream is closed.
    std::mutex reportMutex;
    bool closed = false;
    bool failed = false;
    bool playing = false;
    // Paused after the output queue ran dry, until it holds kStallReserve; once the end of the
    // stream reached the queue, nothing more is waited for. Guarded by reportMutex too.
    bool refilling = false;
    bool ended = false;
    // The output queue's own limits.
    guint64 outputQueueTime = 0;
    guint outputQueueBuffers = 0;
    // What the output queue let through, guarded by dryMutex: the running time at which the audio
    // handed to the output ends, the buffers that entered the queue so far, and the check that
    // waits for the end of that audio while the queue is empty.
    std::mutex dryMutex;
    GstClockTime handedOutEnd = GST_CLOCK_TIME_NONE;
    uint64_t buffersQueued = 0;
    GstClockID dryCheck = nullptr;
    // Held while the stream pauses or resumes for its reserve and while it closes, so that no
    // pause or resume follows the close.
    std::mutex stateMutex;
    // Whether "playing" waits for the first audio at the output rather than the pipeline's state.
    bool watchesOutput = false;
    bool playingScheduled = false;
    std::string lastIcyBlock;
    std::map<TagOrigin, MetadataBatch> lastTags;
    // Titles that icydemux cut out of the ICY blocks. Its tag events pass through later demuxers
    // (an ID3 demuxer behind it), which must not hand them on as titles of their own.
    std::set<std::string> icyDemuxTitles;
    // Reports that wait for their audio to reach the output.
    std::shared_ptr<RunningTimeSchedule> schedule = std::make_shared<RunningTimeSchedule>();

    // Timing at the output, guarded by outputMutex. A demuxer's tags travel with the audio; they
    // wait here until the same tags reach the output and are due with the next buffer there.
    struct DemuxedTags {
        TagOrigin origin;
        MetadataBatch batch;
    };
    std::mutex outputMutex;
    std::deque<DemuxedTags> tagsOnTheirWay;
    std::vector<DemuxedTags> tagsAtOutput;
    // Timed ID3 of MPEG-TS segments, by its distance (ns) from the first audio of the stream, until
    // that audio's running time at the output is known.
    GstClockTime firstAudioRunningTime = GST_CLOCK_TIME_NONE;
    std::vector<std::pair<GstClockTimeDiff, std::vector<uint8_t>>> id3AwaitingFirstAudio;

    ~Stream() {
        if (tlsDatabase != nullptr) g_object_unref(tlsDatabase);
    }

    void close() {
        {
            std::lock_guard stateLock(stateMutex);
            std::lock_guard lock(reportMutex);
            closed = true;
        }
        schedule->clear();
        cancelDryCheck();
    }

    void audioQueued() {
        std::lock_guard lock(dryMutex);
        ++buffersQueued;
        cancelDryCheckLocked();
    }

    void audioHandedOut(GstClockTime end) {
        if (!GST_CLOCK_TIME_IS_VALID(end)) return;
        std::lock_guard lock(dryMutex);
        handedOutEnd = end;
    }

    // The output queue is empty: unless audio reaches it before the output has played what it was
    // handed, the stream has run dry.
    void outputQueueEmpty(GstElement* queue, GstElement* pipeline) {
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

    void cancelDryCheck() {
        std::lock_guard lock(dryMutex);
        cancelDryCheckLocked();
    }

    void cancelDryCheckLocked() {
        if (dryCheck == nullptr) return;
        gst_clock_id_unschedule(dryCheck);
        gst_clock_id_unref(dryCheck);
        dryCheck = nullptr;
    }

    // A stall: the stream ran dry after the start. The stream's state is unchanged; no report is
    // made.
    void outputRanDry(GstElement* queue, GstElement* pipeline) {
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
    void outputFilled(GstElement* queue, GstElement* pipeline, bool end) {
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
    void applyRefilling(GstElement* pipeline) {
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

    void reportFailure(StreamFault fault) {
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

    void reportPlaying() {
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
    void reportEnded() {
        std::lock_guard lock(reportMutex);
        if (closed || failed || !(playing || again)) return;
        qCDebug(mediaLog) << "item" << token << "ended";
        tell({serial, Event::Kind::ended, {}});
    }

    void applyVolume(double level) {
        volumeSet = level;
        if (serverVolume != nullptr)
            g_object_set(serverVolume, "volume", level, "mute", FALSE, nullptr);
        else if (volume != nullptr)
            g_object_set(volume, "volume", level, nullptr);
    }

    // The output's volume or mute changed, by us or on the sound server; a mute is silence.
    void serverVolumeChanged() {
        gdouble level = 0;
        gboolean mute = FALSE;
        g_object_get(serverVolume, "volume", &level, "mute", &mute, nullptr);
        const double heard = mute ? 0.0 : std::clamp(level, 0.0, 1.0);
        if (std::abs(heard - volumeSet.load()) < 0.005) return;
        volumeSet = heard;
        std::lock_guard lock(reportMutex);
        if (closed) return;
        // The next start keeps what the mixer set.
        *engineVolume = heard;
        qCDebug(mediaLog) << "item" << token << "volume set on the sound server";
        if (listener != nullptr) listener->volumeChanged(token, heard);
    }

    void reportIcyBlock(std::string text) {
        std::lock_guard lock(reportMutex);
        if (closed || failed || listener == nullptr || text == lastIcyBlock) return;
        lastIcyBlock = text;
        MetadataBatch batch;
        batch.pairs.emplace_back("icy/StreamTitle", std::move(text));
        listener->metadata(token, std::move(batch));
    }

    void noteIcyDemuxTitle(std::string title) {
        std::lock_guard lock(reportMutex);
        if (icyDemuxTitles.size() > 256) icyDemuxTitles.clear();
        icyDemuxTitles.insert(std::move(title));
    }

    void reportTags(TagOrigin origin, MetadataBatch batch) {
        std::lock_guard lock(reportMutex);
        if (closed || failed || listener == nullptr) return;
        for (const auto& [key, value] : batch.pairs)
            if ((key == "id3/TIT2" || key == "common/title") && icyDemuxTitles.count(value) != 0) return;
        // Demuxers repeat their tags with every update of any tag; only a change is news.
        auto& last = lastTags[origin];
        if (last == batch) return;
        last = batch;
        listener->metadata(token, std::move(batch));
    }

    void reportId3(std::vector<uint8_t> tag) {
        std::lock_guard lock(reportMutex);
        if (closed || failed || listener == nullptr) return;
        MetadataBatch batch;
        batch.id3 = std::move(tag);
        listener->metadata(token, std::move(batch));
    }

    // A demuxer announced tags; without a watched output they are news at once.
    void tagsDemuxed(TagOrigin origin, MetadataBatch batch) {
        if (!watchesOutput) {
            reportTags(origin, std::move(batch));
            return;
        }
        std::lock_guard lock(outputMutex);
        if (tagsOnTheirWay.size() >= 64) tagsOnTheirWay.pop_front();
        tagsOnTheirWay.push_back({origin, std::move(batch)});
    }

    // Tags reached the output: the demuxed tags up to the ones they carry are due with the next
    // buffer.
    void tagsAtTheOutput(const MetadataBatch& common) {
        std::lock_guard lock(outputMutex);
        const auto carries = [&common](const DemuxedTags& t) {
            for (const auto& [key, value] : t.batch.pairs) {
                const bool title = key == "id3/TIT2" || key == "common/title";
                const auto wanted = title ? "common/title" : "common/artist";
                if (std::find(common.pairs.begin(), common.pairs.end(),
                              std::pair<std::string, std::string>(wanted, value)) == common.pairs.end())
                    return false;
            }
            return true;
        };
        const auto match = std::find_if(tagsOnTheirWay.begin(), tagsOnTheirWay.end(), carries);
        if (match == tagsOnTheirWay.end()) return;
        std::move(tagsOnTheirWay.begin(), match + 1, std::back_inserter(tagsAtOutput));
        tagsOnTheirWay.erase(tagsOnTheirWay.begin(), match + 1);
    }

    void audioAtTheOutput(GstClockTime runningTime) {
        std::vector<DemuxedTags> due;
        std::vector<std::pair<GstClockTimeDiff, std::vector<uint8_t>>> id3;
        bool first = false;
        {
            std::lock_guard lock(outputMutex);
            due.swap(tagsAtOutput);
            first = !playingScheduled;
            playingScheduled = true;
            if (!GST_CLOCK_TIME_IS_VALID(firstAudioRunningTime) && GST_CLOCK_TIME_IS_VALID(runningTime)) {
                firstAudioRunningTime = runningTime;
                id3.swap(id3AwaitingFirstAudio);
            }
        }
        auto self = shared_from_this();
        if (first) schedule->at(runningTime, [self] { self->reportPlaying(); });
        for (auto& tags : due)
            schedule->at(runningTime, [self, tags = std::move(tags)]() mutable {
                self->reportTags(tags.origin, std::move(tags.batch));
            });
        for (auto& [offset, tag] : id3) scheduleId3(offset, std::move(tag));
    }

    // A timed ID3 tag `offset` ns after the stream's first audio.
    void id3Demuxed(std::optional<GstClockTimeDiff> offset, std::vector<uint8_t> tag) {
        if (!watchesOutput || !offset) {
            reportId3(std::move(tag));
            return;
        }
        {
            std::lock_guard lock(outputMutex);
            if (!GST_CLOCK_TIME_IS_VALID(firstAudioRunningTime)) {
                if (id3AwaitingFirstAudio.size() < 64)
                    id3AwaitingFirstAudio.emplace_back(*offset, std::move(tag));
                return;
            }
        }
        scheduleId3(*offset, std::move(tag));
    }

    void scheduleId3(GstClockTimeDiff offset, std::vector<uint8_t> tag) {
        GstClockTimeDiff at = static_cast<GstClockTimeDiff>(firstAudioRunningTime) + offset;
        if (at < 0) at = 0;
        schedule->at(
            static_cast<GstClockTime>(at),
            [self = shared_from_this(), tag = std::move(tag)]() mutable { self->reportId3(std::move(tag)); });
    }

    // A source that could open a local file or descriptor never runs: its state stays where it is
    // and the start fails.
    bool admitSource(GstElement* source) {
        if (!isForbiddenSource(source)) return true;
        gst_element_set_locked_state(source, TRUE);
        reportFailure({StreamFault::Kind::unsupported, 0});
        return false;
    }

    void configureHTTPSource(GstElement* source) {
        if (factoryName(source) != "souphttpsrc") return;
        g_object_set(source, "timeout", static_cast<guint>(options.httpTimeoutSeconds), "retries",
                     options.httpRetries, nullptr);
        if (tlsDatabase != nullptr) g_object_set(source, "tls-database", tlsDatabase, nullptr);
        limitReads(source);
    }
};

namespace {

using StreamRef = std::shared_ptr<GstMediaEngine::Stream>;
using Stream = GstMediaEngine::Stream;

struct IcyProbe {
    StreamRef stream;
    std::unique_ptr<IcyBlockReader> reader;
};

// Watches a demuxer's output: the tags it announces (and, for HLS, the timed ID3 inside MPEG-TS
// segments), each timed by the first buffer that follows it, so that it is handed on when that
// audio plays rather than when the demuxer, seconds ahead, reads it.
struct DemuxWatch {
    StreamRef stream;
    Stream::TagOrigin origin;
    bool readTransportStream;
};

struct DemuxPadProbe {
    DemuxWatch watch;
    std::unique_ptr<TsId3Extractor> extractor;
};

void readIcyBuffer(IcyProbe& probe, GstBuffer* buffer) {
    if (!probe.reader) return;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    auto blocks = probe.reader->feed(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    for (auto& block : blocks) probe.stream->reportIcyBlock(std::move(block));
}

// Watches the bytes entering icydemux, which carry the metadata blocks still whole.
GstPadProbeReturn onIcyData(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& probe = *static_cast<IcyProbe*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        readIcyBuffer(probe, GST_PAD_PROBE_INFO_BUFFER(info));
    } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        for (guint i = 0; i < gst_buffer_list_length(list); ++i)
            readIcyBuffer(probe, gst_buffer_list_get(list, i));
    } else if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            gint interval = 0;
            if (caps != nullptr && gst_caps_get_size(caps) > 0 &&
                gst_structure_get_int(gst_caps_get_structure(caps, 0), "metadata-interval", &interval) &&
                interval > 0)
                probe.reader = std::make_unique<IcyBlockReader>(static_cast<size_t>(interval));
            else
                probe.reader.reset();
        }
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onIcyDemuxTags(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event == nullptr || GST_EVENT_TYPE(event) != GST_EVENT_TAG) return GST_PAD_PROBE_OK;
    GstTagList* tags = nullptr;
    gst_event_parse_tag(event, &tags);
    gchar* title = nullptr;
    if (tags != nullptr && gst_tag_list_get_string(tags, GST_TAG_TITLE, &title) && title != nullptr)
        (*static_cast<StreamRef*>(data))->noteIcyDemuxTitle(title);
    g_free(title);
    return GST_PAD_PROBE_OK;
}

void onIcyDemuxPadAdded(GstElement*, GstPad* pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onIcyDemuxTags,
                      new StreamRef(*static_cast<StreamRef*>(data)), deleteBoxed<StreamRef>);
}

GstClockTime runningTimeOf(GstPad* pad, GstBuffer* buffer) {
    GstClockTime time = GST_BUFFER_PTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(time)) time = GST_BUFFER_DTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(time)) return GST_CLOCK_TIME_NONE;
    GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (event == nullptr) return GST_CLOCK_TIME_NONE;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const GstClockTime running = segment->format == GST_FORMAT_TIME
                                     ? gst_segment_to_running_time(segment, GST_FORMAT_TIME, time)
                                     : GST_CLOCK_TIME_NONE;
    gst_event_unref(event);
    return running;
}

MetadataBatch batchOfTags(GstEvent* event, Stream::TagOrigin origin) {
    MetadataBatch batch;
    GstTagList* tags = nullptr;
    gst_event_parse_tag(event, &tags);
    if (tags == nullptr) return batch;
    gchar* title = nullptr;
    gchar* artist = nullptr;
    gst_tag_list_get_string(tags, GST_TAG_TITLE, &title);
    gst_tag_list_get_string(tags, GST_TAG_ARTIST, &artist);
    const bool id3 = origin == Stream::TagOrigin::id3;
    if (title != nullptr && *title != '\0')
        batch.pairs.emplace_back(id3 ? "id3/TIT2" : "common/title", title);
    if (artist != nullptr && *artist != '\0')
        batch.pairs.emplace_back(id3 ? "id3/TPE1" : "common/artist", artist);
    g_free(title);
    g_free(artist);
    return batch;
}

void readTransportStreamCaps(DemuxPadProbe& probe, GstEvent* event) {
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const bool ts = caps != nullptr && gst_caps_get_size(caps) > 0 &&
                    gst_structure_has_name(gst_caps_get_structure(caps, 0), "video/mpegts");
    if (ts && !probe.extractor)
        probe.extractor = std::make_unique<TsId3Extractor>();
    else if (!ts)
        probe.extractor.reset();
}

GstPadProbeReturn onDemuxedData(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& probe = *static_cast<DemuxPadProbe*>(data);
    const StreamRef& stream = probe.watch.stream;
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
            auto batch = batchOfTags(event, probe.watch.origin);
            if (!batch.pairs.empty()) stream->tagsDemuxed(probe.watch.origin, std::move(batch));
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS && probe.watch.readTransportStream) {
            readTransportStreamCaps(probe, event);
        }
        return GST_PAD_PROBE_OK;
    }
    if (!probe.extractor || !(info->type & GST_PAD_PROBE_TYPE_BUFFER)) return GST_PAD_PROBE_OK;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
    auto tags = probe.extractor->feed(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    for (auto& [tag, offset] : tags) stream->id3Demuxed(offset, std::move(tag));
    return GST_PAD_PROBE_OK;
}

void watchDemuxPad(GstPad* pad, const DemuxWatch& watch) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    gst_pad_add_probe(
        pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        onDemuxedData, new DemuxPadProbe{watch, nullptr}, deleteBoxed<DemuxPadProbe>);
}

void onDemuxPadAdded(GstElement*, GstPad* pad, gpointer data) {
    watchDemuxPad(pad, *static_cast<DemuxWatch*>(data));
}

void watchDemuxer(GstElement* element, DemuxWatch watch) {
    GstIterator* it = gst_element_iterate_src_pads(element);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        watchDemuxPad(GST_PAD(g_value_get_object(&item)), watch);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    g_signal_connect_data(element, "pad-added", G_CALLBACK(onDemuxPadAdded), new DemuxWatch(std::move(watch)),
                          deleteBoxedClosure<DemuxWatch>, GConnectFlags{});
}

void onSourceSetup(GstElement*, GstElement* source, gpointer data) {
    const StreamRef& stream = *static_cast<StreamRef*>(data);
    if (stream->admitSource(source)) stream->configureHTTPSource(source);
}

// A tag demuxer holds a whole ID3 tag in memory before anything plays, as long as its header
// claims (up to 256 MB). Tags longer than this are skipped as they stream past instead.
constexpr size_t kMaxId3TagBytes = 512 * 1024;

struct Id3SkipProbe {
    bool atStart = true;
    uint64_t remaining = 0;
    // Bytes skipped so far: what follows the tag is numbered from 0, as if the tag had never been
    // there. A tag demuxer reads a stream numbered from elsewhere as the middle of a file and
    // cannot tell its type.
    uint64_t skipped = 0;
    bool rebasing = false;
};

GstPadProbeReturn onTagStart(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& probe = *static_cast<Id3SkipProbe*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        bool restart =
            GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START || GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP;
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            restart = segment->format == GST_FORMAT_BYTES && segment->start == 0;
        }
        if (restart) probe = {};
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (probe.atStart) {
        probe.atStart = false;
        std::array<uint8_t, 10> header{};
        if (gst_buffer_extract(buffer, 0, header.data(), header.size()) == header.size() &&
            header[0] == 'I' && header[1] == 'D' && header[2] == '3') {
            uint64_t size = 0;
            for (size_t i = 6; i < 10; ++i) size = (size << 7) | (header[i] & 0x7F);
            size += header.size() + ((header[5] & 0x10) != 0 ? 10 : 0);
            if (size > kMaxId3TagBytes) probe.remaining = size;
        }
    }
    const gsize size = gst_buffer_get_size(buffer);
    if (probe.remaining >= size && probe.remaining > 0) {
        probe.remaining -= size;
        probe.skipped += size;
        return GST_PAD_PROBE_DROP;
    }
    if (probe.remaining > 0) {
        GstBuffer* rest =
            gst_buffer_copy_region(buffer, GST_BUFFER_COPY_ALL, probe.remaining, size - probe.remaining);
        probe.skipped += probe.remaining;
        probe.remaining = 0;
        gst_buffer_unref(buffer);
        buffer = rest;
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }
    if (probe.skipped == 0) return GST_PAD_PROBE_OK;
    const bool first = !probe.rebasing;
    probe.rebasing = true;
    if (!first && !GST_BUFFER_OFFSET_IS_VALID(buffer)) return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    const guint64 offset = GST_BUFFER_OFFSET_IS_VALID(buffer) ? GST_BUFFER_OFFSET(buffer) : probe.skipped;
    GST_BUFFER_OFFSET(buffer) = offset >= probe.skipped ? offset - probe.skipped : 0;
    GST_BUFFER_OFFSET_END(buffer) = GST_BUFFER_OFFSET(buffer) + gst_buffer_get_size(buffer);
    return GST_PAD_PROBE_OK;
}

void skipLargeId3Tags(GstPad* pad) {
    gst_pad_add_probe(
        pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        onTagStart, new Id3SkipProbe, deleteBoxed<Id3SkipProbe>);
}

// Whether the element sits inside an HLS demuxer, which fetches a segment with each of its sources.
bool fetchesSegments(GstElement* element) {
    for (GstObject* parent = GST_OBJECT_PARENT(element); parent != nullptr;
         parent = GST_OBJECT_PARENT(parent))
        if (GST_IS_ELEMENT(parent) && factoryName(GST_ELEMENT(parent)).starts_with("hlsdemux")) return true;
    return false;
}

struct PlaylistProbe {
    StreamRef stream;
    PlaylistReferenceCheck check;
    bool refused = false;
};

GstPadProbeReturn onPlaylistData(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& probe = *static_cast<PlaylistProbe*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        if (!probe.refused) {
            GstMapInfo map;
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                probe.refused =
                    !probe.check.feed(std::string_view(reinterpret_cast<const char*>(map.data), map.size));
                gst_buffer_unmap(buffer, &map);
            }
        }
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
               event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_EOS && !probe.refused) {
        probe.refused = !probe.check.finish();
    }
    if (!probe.refused) return GST_PAD_PROBE_OK;
    // The demuxer never sees a playlist that names local files.
    probe.stream->reportFailure({StreamFault::Kind::unsupported, 0});
    return GST_PAD_PROBE_DROP;
}

void checkPlaylists(GstElement* demuxer, const StreamRef& stream) {
    GstPad* sink = gst_element_get_static_pad(demuxer, "sink");
    if (sink == nullptr) return;
    gst_pad_add_probe(
        sink, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        onPlaylistData, new PlaylistProbe{stream, {}, false}, deleteBoxed<PlaylistProbe>);
    gst_object_unref(sink);
}

// The queue of decoded audio in front of the output: playsink's own.
bool isOutputQueue(GstElement* element) {
    if (factoryName(element) != "queue" || std::strcmp(GST_OBJECT_NAME(element), "aqueue") != 0) return false;
    for (GstObject* parent = GST_OBJECT_PARENT(element); parent != nullptr;
         parent = GST_OBJECT_PARENT(parent))
        if (GST_IS_ELEMENT(parent) && factoryName(GST_ELEMENT(parent)) == "playsink") return true;
    return false;
}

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

void onDeepElementAdded(GstBin* pipeline, GstBin*, GstElement* element, gpointer data) {
    const StreamRef& stream = *static_cast<StreamRef*>(data);
    if (!stream->admitSource(element)) return;
    const std::string name = factoryName(element);
    if (isOutputQueue(element)) watchOutputQueue(element, GST_ELEMENT(pipeline), stream);
    if (name.starts_with("hlsdemux")) checkPlaylists(element, stream);
    if (name == "souphttpsrc") {
        // HLS segments are fetched by sources of their own; they get the same limits and trust.
        stream->configureHTTPSource(element);
        // Packed-audio segments open with an ID3 tag that the demuxer collects whole.
        if (fetchesSegments(element)) {
            if (GstPad* src = gst_element_get_static_pad(element, "src")) {
                skipLargeId3Tags(src);
                gst_object_unref(src);
            }
        }
    } else if (name == "icydemux") {
        GstPad* sink = gst_element_get_static_pad(element, "sink");
        if (sink != nullptr) {
            gst_pad_add_probe(
                sink,
                static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                             GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                onIcyData, new IcyProbe{stream, nullptr}, deleteBoxed<IcyProbe>);
            gst_object_unref(sink);
        }
        g_signal_connect_data(element, "pad-added", G_CALLBACK(onIcyDemuxPadAdded), new StreamRef(stream),
                              deleteBoxedClosure<StreamRef>, GConnectFlags{});
    } else if (name == "id3demux") {
        if (GstPad* sink = gst_element_get_static_pad(element, "sink")) {
            skipLargeId3Tags(sink);
            gst_object_unref(sink);
        }
        watchDemuxer(element, {stream, Stream::TagOrigin::id3, false});
    } else if (factoryKlassHas(element, "Demux")) {
        watchDemuxer(element, {stream, Stream::TagOrigin::common, name.starts_with("hlsdemux")});
    }
}

StreamFault::Certificate certificateFault(unsigned flags) {
    if (flags == 0) return StreamFault::Certificate::accepted;
    if ((flags & ~unsigned{G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_BAD_IDENTITY}) != 0)
        return StreamFault::Certificate::untrusted;
    if (flags & G_TLS_CERTIFICATE_EXPIRED) return StreamFault::Certificate::expired;
    return StreamFault::Certificate::otherHost;
}

StreamFault classifyError(GstMessage* message, unsigned lastHttpStatus, unsigned certificateFlags) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    StreamFault fault;
    fault.httpStatus = lastHttpStatus;
    fault.certificate = certificateFault(certificateFlags);
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(message, &details);
    guint status = 0;
    if (details != nullptr && gst_structure_get_uint(details, "http-status-code", &status))
        fault.httpStatus = status;

    GstObject* origin = GST_MESSAGE_SRC(message);
    const bool fromSource = origin != nullptr && GST_IS_ELEMENT(origin) && GST_IS_URI_HANDLER(origin) &&
                            gst_uri_handler_get_uri_type(GST_URI_HANDLER(origin)) == GST_URI_SRC;
    if (fromSource) {
        fault.kind = StreamFault::Kind::source;
    } else if (error != nullptr &&
               ((error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN) ||
                (error->domain == GST_STREAM_ERROR && (error->code == GST_STREAM_ERROR_TYPE_NOT_FOUND ||
                                                       error->code == GST_STREAM_ERROR_WRONG_TYPE ||
                                                       error->code == GST_STREAM_ERROR_CODEC_NOT_FOUND)))) {
        fault.kind = StreamFault::Kind::notAudio;
    } else if (fault.httpStatus >= 300) {
        fault.kind = StreamFault::Kind::source;
    }
    if (error != nullptr) g_error_free(error);
    g_free(debug);
    return fault;
}

bool isWithin(GstObject* object, GstElement* ancestor) {
    if (ancestor == nullptr) return false;
    for (; object != nullptr; object = GST_OBJECT_PARENT(object))
        if (object == GST_OBJECT(ancestor)) return true;
    return false;
}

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
            const GstStructure* s = gst_message_get_structure(message);
            guint status = 0;
            if (s != nullptr && gst_structure_has_name(s, "http-headers") &&
                gst_structure_get_uint(s, "http-status-code", &status))
                stream->httpStatus = status;
            break;
        }
        case GST_MESSAGE_STATE_CHANGED:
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

// "Playing" means audio is heard: the start plays once its first buffer's moment comes at the
// output, which for a stream whose timeline starts before its first sample is later than the
// pipeline's own playing state. Tags are timed the same way.
GstPadProbeReturn onOutput(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    const StreamRef& stream = *static_cast<StreamRef*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        stream->audioAtTheOutput(runningTimeOf(pad, GST_PAD_PROBE_INFO_BUFFER(info)));
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
               event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
        stream->tagsAtTheOutput(batchOfTags(event, Stream::TagOrigin::common));
    }
    return GST_PAD_PROBE_OK;
}

// The output behind a volume element of its own, in one bin; `volume` is the pipeline's to free.
GstElement* withVolume(GstElement* sink, GstElement** volume) {
    GstElement* bin = gst_bin_new("output");
    *volume = gst_element_factory_make("volume", nullptr);
    gst_bin_add_many(GST_BIN(bin), *volume, sink, nullptr);
    gst_element_link(*volume, sink);
    GstPad* pad = gst_element_get_static_pad(*volume, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
    gst_object_unref(pad);
    return bin;
}

bool watchOutput(GstElement* sink, const StreamRef& stream) {
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    if (pad == nullptr) return false;
    gst_pad_add_probe(
        pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        onOutput, new StreamRef(stream), deleteBoxed<StreamRef>);
    gst_object_unref(pad);
    return true;
}

}  // namespace

GstMediaEngine::GstMediaEngine() : GstMediaEngine(Options{}) {}

// The devices of the latest listing by their identifiers; each holds a reference.
struct GstMediaEngine::Devices {
    std::map<std::string, GstDevice*> listed;

    ~Devices() { clear(); }
    void clear() {
        for (auto& [id, device] : listed) gst_object_unref(device);
        listed.clear();
    }
};

struct GstMediaEngine::Drop {
    Clock::time_point at;
    Clock::duration pause;
    std::optional<Clock::time_point> next;
    std::optional<StreamFault> lastFault;
};

namespace {

std::string takeString(gchar* text) {
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

// The sink's factory and the property that names its device (sound-server sinks use "device",
// PipeWire "target-object"); the display name when the sink has neither.
std::string deviceID(GstDevice* device, const std::string& name) {
    GstElement* sink = gst_device_create_element(device, nullptr);
    if (sink == nullptr) return "device:" + name;
    gst_object_ref_sink(sink);
    std::string id = factoryName(sink) + ":";
    std::string target;
    for (const char* property : {"device", "target-object"}) {
        GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(sink), property);
        if (spec == nullptr || spec->value_type != G_TYPE_STRING) continue;
        gchar* value = nullptr;
        g_object_get(sink, property, &value, nullptr);
        target = takeString(value);
        if (!target.empty()) break;
    }
    gst_object_unref(sink);
    return id + (target.empty() ? name : target);
}

// The audio outputs present now, as (identifier, name), the devices kept in `devices`.
std::vector<MediaEngine::AudioOutput> listOutputs(GstMediaEngine::Devices& devices) {
    devices.clear();
    std::vector<MediaEngine::AudioOutput> outputs;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
    // Not started: the monitor probes the providers once for this answer.
    GList* found = gst_device_monitor_get_devices(monitor);
    for (GList* l = found; l != nullptr; l = l->next) {
        auto* device = GST_DEVICE(l->data);
        MediaEngine::AudioOutput output;
        output.name = takeString(gst_device_get_display_name(device));
        output.id = deviceID(device, output.name);
        if (devices.listed.contains(output.id)) continue;
        devices.listed.emplace(output.id, GST_DEVICE(gst_object_ref(device)));
        outputs.push_back(std::move(output));
    }
    g_list_free_full(found, gst_object_unref);
    gst_object_unref(monitor);
    return outputs;
}

// The desktop's default output, readied (it picks its device then), with a reference of ours;
// none when only a fake one is left (no sound server, no sound card).
GstElement* defaultOutput() {
    GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
    if (sink == nullptr) return nullptr;
    gst_object_ref_sink(sink);
    bool real = false;
    if (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
        GstIterator* it = gst_bin_iterate_elements(GST_BIN(sink));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            real = real || factoryName(GST_ELEMENT(g_value_get_object(&item))) != "fakesink";
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
    }
    if (real) return sink;
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(sink);
    return nullptr;
}

// The element that keeps the sink's volume on the sound server (the sink, or the device the
// desktop's default output picked), so the desktop's mixer and the player share one volume.
GstElement* serverVolumeOf(GstElement* sink) {
    if (GST_IS_STREAM_VOLUME(sink)) return sink;
    if (!GST_IS_BIN(sink) || factoryName(sink) != "autoaudiosink") return nullptr;
    GstElement* found = nullptr;
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(sink));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (found == nullptr && GST_IS_STREAM_VOLUME(element)) found = element;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

void onServerVolume(GObject*, GParamSpec*, gpointer data) {
    (*static_cast<StreamRef*>(data))->serverVolumeChanged();
}

// Whether the system says this machine has no network: Qt's network information when it has a
// backend, and GLib's network monitor (no route to anywhere).
bool systemOffline(const std::atomic<bool>& disconnected) {
    return disconnected.load() || !g_network_monitor_get_network_available(g_network_monitor_get_default());
}

}  // namespace

GstMediaEngine::GstMediaEngine(Options options)
    : options_(std::move(options)), devices_(std::make_unique<Devices>()) {
    if (options_.warmUpAtOnce) warmUp();
    if (!options_.offline) {
        auto disconnected = std::make_shared<std::atomic<bool>>(false);
        if (QCoreApplication::instance() != nullptr &&
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            QNetworkInformation* information = QNetworkInformation::instance();
            const auto follow = [disconnected](QNetworkInformation::Reachability reachability) {
                *disconnected = reachability == QNetworkInformation::Reachability::Disconnected;
            };
            follow(information->reachability());
            networkWatch_ = std::make_unique<QObject>();
            QObject::connect(information, &QNetworkInformation::reachabilityChanged, networkWatch_.get(),
                             follow);
        }
        options_.offline = [disconnected] { return systemOffline(*disconnected); };
    }
    recovery_ = std::thread([this] { recover(); });
}

void GstMediaEngine::startWarmUp() {
    warmUp();
}

GstMediaEngine::~GstMediaEngine() {
    networkWatch_.reset();
    {
        std::lock_guard lock(mutex_);
        closeStream();
        drop_.reset();
    }
    {
        std::lock_guard lock(eventsMutex_);
        quitting_ = true;
    }
    wake_.notify_all();
    recovery_.join();
}

std::vector<MediaEngine::AudioOutput> GstMediaEngine::audioOutputs() {
    initGStreamer();
    std::lock_guard lock(mutex_);
    return listOutputs(*devices_);
}

void GstMediaEngine::setAudioOutput(const std::string& id) {
    std::lock_guard lock(mutex_);
    chosenOutput_ = id;
    // A failed stream stays failed, the player is about to let go of it; a stream that dropped
    // connects again to the new output.
    if (!stream_ || drop_) return;
    {
        std::lock_guard reports(stream_->reportMutex);
        if (stream_->failed) return;
    }
    closeStream();
    startStream(false);
}

void GstMediaEngine::setListener(Listener* listener) {
    listener_ = listener;
}

void GstMediaEngine::setItem(const std::string& url, int64_t token) {
    std::lock_guard lock(mutex_);
    closeStream();
    drop_.reset();
    url_ = url;
    token_ = token;
}

void GstMediaEngine::play() {
    std::lock_guard lock(mutex_);
    if (url_.empty() || drop_) return;
    if (stream_) {
        if (stream_->pipeline != nullptr &&
            gst_element_set_state(stream_->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            stream_->reportFailure({});
        return;
    }
    startStream(false);
}

// Builds and starts the pipeline of the current item; `again` when it connects again after a drop.
void GstMediaEngine::startStream(bool again) {
    initGStreamer();
    auto stream = std::make_shared<Stream>();
    stream->token = token_;
    stream->listener = listener_;
    stream->options = options_;
    stream->serial = ++streams_;
    stream->again = again;
    stream->engineVolume = &volume_;
    stream->tell = [this](Event event) { post(std::move(event)); };
    stream_ = stream;
    qCDebug(mediaLog) << "item" << token_ << (again ? "connecting again" : "connecting");
    if (!isHTTPOrHTTPS(url_)) {
        stream->reportFailure({StreamFault::Kind::unsupported, 0});
        return;
    }
    if (!options_.caFile.empty()) {
        GError* error = nullptr;
        GTlsDatabase* trusted = g_tls_file_database_new(options_.caFile.c_str(), &error);
        if (error != nullptr) g_error_free(error);
        if (trusted != nullptr) {
            stream->tlsDatabase = recordingTlsDatabaseNew(trusted, stream->tlsVerdict);
            g_object_unref(trusted);
        }
    } else {
        stream->tlsDatabase = recordingTlsDatabaseNew(nullptr, stream->tlsVerdict);
    }

    // The chosen output while it is there, else the configured sink, else the desktop's default
    // output; a reference of ours.
    GstElement* sink = nullptr;
    if (!chosenOutput_.empty()) {
        listOutputs(*devices_);
        if (const auto chosen = devices_->listed.find(chosenOutput_); chosen != devices_->listed.end())
            if ((sink = gst_device_create_element(chosen->second, nullptr))) gst_object_ref_sink(sink);
    }
    if (sink == nullptr && !options_.audioSink.empty()) {
        GError* error = nullptr;
        sink = gst_parse_bin_from_description(options_.audioSink.c_str(), TRUE, &error);
        if (error != nullptr) g_error_free(error);
        if (sink != nullptr) gst_object_ref_sink(sink);
    }
    if (sink == nullptr) sink = defaultOutput();
    if (sink == nullptr) {
        stream->reportFailure({StreamFault::Kind::output, 0});
        return;
    }

    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (playbin == nullptr) {
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
        stream->reportFailure({});
        return;
    }
    stream->pipeline = GST_ELEMENT(gst_object_ref_sink(playbin));
    g_object_set(playbin, "uri", url_.c_str(), "flags", playFlagAudio, nullptr);
    stream->watchesOutput = watchOutput(sink, stream);
    stream->serverVolume = serverVolumeOf(sink);
    if (stream->serverVolume != nullptr) {
        stream->output = sink;
        for (const char* property : {"notify::volume", "notify::mute"})
            g_signal_connect_data(stream->serverVolume, property, G_CALLBACK(onServerVolume),
                                  new StreamRef(stream), deleteBoxedClosure<StreamRef>, GConnectFlags{});
    } else {
        stream->output = withVolume(sink, &stream->volume);
    }
    g_object_set(playbin, "audio-sink", stream->output, nullptr);
    gst_object_unref(sink);
    stream->applyVolume(volume_);

    GstBus* bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, onBusMessage, new StreamRef(stream), deleteBoxed<StreamRef>);
    gst_object_unref(bus);
    g_signal_connect_data(playbin, "source-setup", G_CALLBACK(onSourceSetup), new StreamRef(stream),
                          deleteBoxedClosure<StreamRef>, GConnectFlags{});
    g_signal_connect_data(playbin, "deep-element-added", G_CALLBACK(onDeepElementAdded),
                          new StreamRef(stream), deleteBoxedClosure<StreamRef>, GConnectFlags{});
    if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        stream->reportFailure({});
}

void GstMediaEngine::pause() {
    // A paused live stream is started afresh, so nothing is gained by holding its connection.
    std::lock_guard lock(mutex_);
    closeStream();
    drop_.reset();
}

void GstMediaEngine::setVolume(double volume) {
    volume_ = volume;
    std::lock_guard lock(mutex_);
    if (stream_) stream_->applyVolume(volume);
}

void GstMediaEngine::closeStream() {
    if (!stream_) return;
    qCDebug(mediaLog) << "item" << stream_->token << "closed";
    stream_->close();
    if (stream_->pipeline != nullptr) {
        gst_element_set_state(stream_->pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(stream_->pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(stream_->pipeline);
        stream_->pipeline = nullptr;
    }
    stream_.reset();
}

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
