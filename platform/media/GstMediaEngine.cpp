#include "GstMediaEngine.h"

#include <gio/gio.h>
#include <gst/gst.h>
// After GLib: Qt's keyword macros would break its headers.
#include <QLoggingCategory>

#include <array>
#include <atomic>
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
#include "kit/metadata/TsId3Extractor.h"

// State changes at debug level (QT_LOGGING_RULES="tolvane.media.debug=true"), failures as warnings.
// Outside text (addresses, tags, server messages) is never logged.
Q_LOGGING_CATEGORY(mediaLog, "tolvane.media", QtInfoMsg)

namespace tolvane {

namespace {

// playbin's GstPlayFlags: audio only, volume applied in the pipeline. Without the buffering flag
// the pipeline never holds back the start to fill a queue; a live stream arrives at the pace it is
// played anyway.
constexpr guint playFlagAudio = 0x2;
constexpr guint playFlagSoftVolume = 0x10;

// After the start, the audio queue in front of the output holds only what arrived ahead of the
// first audio. When a network stall drains it, the stream pauses until the queue holds this much
// and then plays on with that reserve, which absorbs later stalls. Only while the stream waits
// does the queue take the reserve; then it drains to its own limits and the reserve stays upstream
// of the ICY reader, so titles keep their timing.
constexpr guint64 kStallReserve = 2 * GST_SECOND;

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

// A reference in a playlist that leaves http and https: an absolute address of another scheme.
// Relative references resolve against the playlist's own http address.
bool namesOtherScheme(std::string_view reference) {
    const auto colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = reference[i];
        if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    if (!g_ascii_isalpha(reference[0])) return false;
    return !isHTTPOrHTTPS(reference);
}

// Checks each line of a playlist as it streams in: the addresses it lists and those in its tags'
// URI attributes (keys, variants, renditions, init sections).
class PlaylistReferenceCheck {
public:
    // False once a line names an address that is not http or https.
    bool feed(std::string_view bytes) {
        for (const char c : bytes) {
            if (c != '\n' && c != '\r') {
                if (line_.size() < kMaxLine) line_ += c;
                continue;
            }
            if (!lineIsSafe()) return false;
            line_.clear();
        }
        return true;
    }
    bool finish() { return lineIsSafe(); }

private:
    static constexpr size_t kMaxLine = 64 * 1024;

    bool lineIsSafe() const {
        std::string_view line = line_;
        while (!line.empty() && g_ascii_isspace(line.front())) line.remove_prefix(1);
        while (!line.empty() && g_ascii_isspace(line.back())) line.remove_suffix(1);
        if (line.empty()) return true;
        if (line.front() != '#') return !namesOtherScheme(line);
        for (size_t at = line.find("URI=\""); at != std::string_view::npos; at = line.find("URI=\"", at)) {
            at += 5;
            const size_t end = line.find('"', at);
            std::string_view value = line.substr(at, end == std::string_view::npos ? line.npos : end - at);
            while (!value.empty() && g_ascii_isspace(value.front())) value.remove_prefix(1);
            if (namesOtherScheme(value)) return false;
        }
        return true;
    }

    std::string line_;
};

}  // namespace

// One start's pipeline and everything its GStreamer threads touch. Probes and handlers hold it
// through shared pointers, so it lives until the last of them is gone.
struct GstMediaEngine::Stream : std::enable_shared_from_this<GstMediaEngine::Stream> {
    enum class TagOrigin { id3, common };

    int64_t token = 0;
    Listener* listener = nullptr;
    GstElement* pipeline = nullptr;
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
    }

    // A stall: the output queue ran dry after the start. The stream's state is unchanged; no
    // report is made.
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

    void reportFailure(const StreamFault& fault) {
        std::lock_guard lock(reportMutex);
        if (closed || failed || listener == nullptr) return;
        failed = true;
        const std::string description = describeFailure(fault);
        qCWarning(mediaLog) << "item" << token << "failed; HTTP status" << fault.httpStatus << "-"
                            << description.c_str();
        listener->failed(token, description);
    }

    void reportPlaying() {
        std::lock_guard lock(reportMutex);
        if (closed || failed || playing || listener == nullptr) return;
        playing = true;
        qCDebug(mediaLog) << "item" << token << "playing";
        listener->playing(token);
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
    }
};

namespace {

using StreamRef = std::shared_ptr<GstMediaEngine::Stream>;
using Stream = GstMediaEngine::Stream;

struct IcyProbe {
    StreamRef stream;
    std::unique_ptr<IcyBlockReader> reader;
};

// Reads the presentation times of an MPEG transport stream's PES packets: the first one of audio
// or video, and those of ID3 tags in private streams, in stream order.
class PesTimes {
public:
    void feed(const uint8_t* data, size_t size) {
        pending_.insert(pending_.end(), data, data + size);
        size_t at = 0;
        while (pending_.size() - at >= kPacket) {
            if (pending_[at] != 0x47) {
                ++at;
                continue;
            }
            readPacket(pending_.data() + at);
            at += kPacket;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // How far the next ID3 tag lies behind the first audio, in nanoseconds.
    std::optional<GstClockTimeDiff> nextId3Offset() {
        if (id3Times_.empty() || !firstMedia_) return std::nullopt;
        const uint64_t tag = id3Times_.front();
        id3Times_.pop_front();
        // Times are 33-bit counts of a 90 kHz clock; the difference is taken modulo the wrap.
        int64_t ticks = static_cast<int64_t>((tag - *firstMedia_) & kPtsMask);
        if (ticks > static_cast<int64_t>(kPtsMask / 2)) ticks -= static_cast<int64_t>(kPtsMask + 1);
        return gst_util_uint64_scale_int(std::abs(ticks), GST_SECOND, 90000) * (ticks < 0 ? -1 : 1);
    }

private:
    static constexpr size_t kPacket = 188;
    static constexpr uint64_t kPtsMask = (uint64_t{1} << 33) - 1;

    void readPacket(const uint8_t* p) {
        if ((p[1] & 0x40) == 0) return;  // no PES starts here
        const unsigned control = (p[3] >> 4) & 3;
        size_t start = 4;
        if (control == 2) return;
        if (control == 3) start += 1 + p[4];
        if (start + 14 > kPacket) return;
        const uint8_t* pes = p + start;
        if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || (pes[7] & 0x80) == 0) return;
        const uint64_t pts = (uint64_t{pes[9] & 0x0Eu} << 29) | (uint64_t{pes[10]} << 22) |
                             (uint64_t{pes[11] & 0xFEu} << 14) | (uint64_t{pes[12]} << 7) | (pes[13] >> 1);
        const uint8_t id = pes[3];
        const size_t payload = 9 + pes[8];
        if (id >= 0xC0 && id <= 0xEF) {
            if (!firstMedia_) firstMedia_ = pts;
        } else if (id == 0xBD && start + payload + 3 <= kPacket && pes[payload] == 'I' &&
                   pes[payload + 1] == 'D' && pes[payload + 2] == '3') {
            if (id3Times_.size() < 64) id3Times_.push_back(pts);
        }
    }

    std::vector<uint8_t> pending_;
    std::optional<uint64_t> firstMedia_;
    std::deque<uint64_t> id3Times_;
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
    PesTimes pesTimes;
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
    probe.pesTimes.feed(map.data, map.size);
    auto tags = probe.extractor->feed(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    for (auto& tag : tags) stream->id3Demuxed(probe.pesTimes.nextId3Offset(), std::move(tag));
    return GST_PAD_PROBE_OK;
}

void watchDemuxPad(GstPad* pad, const DemuxWatch& watch) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    gst_pad_add_probe(
        pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        onDemuxedData, new DemuxPadProbe{watch, nullptr, {}}, deleteBoxed<DemuxPadProbe>);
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
    if (probe.remaining == 0) return GST_PAD_PROBE_OK;
    const gsize size = gst_buffer_get_size(buffer);
    if (probe.remaining >= size) {
        probe.remaining -= size;
        return GST_PAD_PROBE_DROP;
    }
    GstBuffer* rest =
        gst_buffer_copy_region(buffer, GST_BUFFER_COPY_ALL, probe.remaining, size - probe.remaining);
    probe.remaining = 0;
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = rest;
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
    watch.stream->outputRanDry(watch.queue, watch.pipeline);
}

void onOutputQueueFull(GstElement*, gpointer data) {
    const auto& watch = *static_cast<OutputQueueWatch*>(data);
    watch.stream->outputFilled(watch.queue, watch.pipeline, false);
}

GstPadProbeReturn onOutputQueueEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
        const auto& watch = *static_cast<OutputQueueWatch*>(data);
        watch.stream->outputFilled(watch.queue, watch.pipeline, true);
    }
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
        gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onOutputQueueEvent,
                          new OutputQueueWatch(watch), deleteBoxed<OutputQueueWatch>);
        gst_object_unref(sink);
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

// Runs on the thread that posts the message; it only reads the message and reports.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    const StreamRef& stream = *static_cast<StreamRef*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
            stream->reportFailure(
                classifyError(message, stream->httpStatus.load(), stream->tlsVerdict->refusedFlags.load()));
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

// The devices of the latest listing by their identifiers, and the chosen one; each holds a
// reference.
struct GstMediaEngine::Devices {
    std::map<std::string, GstDevice*> listed;
    GstDevice* chosen = nullptr;

    ~Devices() {
        clearListed();
        if (chosen != nullptr) gst_object_unref(chosen);
    }
    void clearListed() {
        for (auto& [id, device] : listed) gst_object_unref(device);
        listed.clear();
    }
    void choose(GstDevice* device) {
        if (device != nullptr) gst_object_ref(device);
        if (chosen != nullptr) gst_object_unref(chosen);
        chosen = device;
    }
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

}  // namespace

GstMediaEngine::GstMediaEngine(Options options)
    : options_(std::move(options)), devices_(std::make_unique<Devices>()) {
    if (options_.warmUpAtOnce) warmUp();
}

void GstMediaEngine::startWarmUp() {
    warmUp();
}

GstMediaEngine::~GstMediaEngine() {
    closeStream();
}

std::vector<MediaEngine::AudioOutput> GstMediaEngine::audioOutputs() {
    initGStreamer();
    devices_->clearListed();
    std::vector<AudioOutput> outputs;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
    // Not started: the monitor probes the providers once for this answer.
    GList* found = gst_device_monitor_get_devices(monitor);
    for (GList* l = found; l != nullptr; l = l->next) {
        auto* device = GST_DEVICE(l->data);
        AudioOutput output;
        output.name = takeString(gst_device_get_display_name(device));
        output.id = deviceID(device, output.name);
        if (devices_->listed.contains(output.id)) continue;
        devices_->listed.emplace(output.id, GST_DEVICE(gst_object_ref(device)));
        outputs.push_back(std::move(output));
    }
    g_list_free_full(found, gst_object_unref);
    gst_object_unref(monitor);
    return outputs;
}

void GstMediaEngine::setAudioOutput(const std::string& id) {
    const auto listed = devices_->listed.find(id);
    devices_->choose(listed == devices_->listed.end() ? nullptr : listed->second);
    if (!stream_) return;
    {
        // A failed stream stays failed; the player is about to let go of it.
        std::lock_guard lock(stream_->reportMutex);
        if (stream_->failed) return;
    }
    closeStream();
    play();
}

void GstMediaEngine::setListener(Listener* listener) {
    listener_ = listener;
}

void GstMediaEngine::setItem(const std::string& url, int64_t token) {
    closeStream();
    url_ = url;
    token_ = token;
}

void GstMediaEngine::play() {
    if (url_.empty()) return;
    initGStreamer();
    if (!stream_) {
        auto stream = std::make_shared<Stream>();
        stream->token = token_;
        stream->listener = listener_;
        stream->options = options_;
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
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        if (playbin == nullptr) {
            stream->reportFailure({});
            return;
        }
        stream->pipeline = GST_ELEMENT(gst_object_ref_sink(playbin));
        g_object_set(playbin, "uri", url_.c_str(), "flags", playFlagAudio | playFlagSoftVolume, "volume",
                     volume_, nullptr);
        // The chosen output, else the configured sink, else the desktop's default output.
        GstElement* sink = nullptr;
        if (devices_->chosen != nullptr) sink = gst_device_create_element(devices_->chosen, nullptr);
        if (sink != nullptr) {
            // Already the pipeline's own.
        } else if (!options_.audioSink.empty()) {
            GError* error = nullptr;
            sink = gst_parse_bin_from_description(options_.audioSink.c_str(), TRUE, &error);
            if (error != nullptr) g_error_free(error);
        } else {
            sink = gst_element_factory_make("autoaudiosink", nullptr);
        }
        if (sink != nullptr) {
            g_object_set(playbin, "audio-sink", sink, nullptr);
            stream->watchesOutput = watchOutput(sink, stream);
        }
        GstBus* bus = gst_element_get_bus(playbin);
        gst_bus_set_sync_handler(bus, onBusMessage, new StreamRef(stream), deleteBoxed<StreamRef>);
        gst_object_unref(bus);
        g_signal_connect_data(playbin, "source-setup", G_CALLBACK(onSourceSetup), new StreamRef(stream),
                              deleteBoxedClosure<StreamRef>, GConnectFlags{});
        g_signal_connect_data(playbin, "deep-element-added", G_CALLBACK(onDeepElementAdded),
                              new StreamRef(stream), deleteBoxedClosure<StreamRef>, GConnectFlags{});
        stream_ = std::move(stream);
    }
    qCDebug(mediaLog) << "item" << stream_->token << "connecting";
    if (gst_element_set_state(stream_->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        stream_->reportFailure({});
}

void GstMediaEngine::pause() {
    // A paused live stream is started afresh, so nothing is gained by holding its connection.
    closeStream();
}

void GstMediaEngine::setVolume(double volume) {
    volume_ = volume;
    if (stream_ && stream_->pipeline != nullptr) g_object_set(stream_->pipeline, "volume", volume_, nullptr);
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

}  // namespace tolvane
