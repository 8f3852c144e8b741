#include "GstMediaEngine.h"

#include <gio/gio.h>
#include <gst/gst.h>
// After GLib: Qt's keyword macros would break its headers.
#include <QLoggingCategory>

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

#include "FailureDescription.h"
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

bool isHTTPOrHTTPS(std::string_view url) {
    const std::optional<Url> address = Url::parse(url);
    return address && address->isHTTPOrHTTPS() && url.substr(address->scheme.size()).starts_with("://");
}

// Only HTTP sources may ever open an address, also the ones an HLS playlist or a redirect names:
// every other URI source leaves this process's registry.
void removeNonHTTPSources() {
    GstRegistry* registry = gst_registry_get();
    GList* features = gst_registry_get_feature_list(registry, GST_TYPE_ELEMENT_FACTORY);
    for (GList* l = features; l != nullptr; l = l->next) {
        auto* factory = GST_ELEMENT_FACTORY(l->data);
        if (gst_element_factory_get_uri_type(factory) != GST_URI_SRC) continue;
        bool httpOnly = true;
        const gchar* const* protocols = gst_element_factory_get_uri_protocols(factory);
        for (int i = 0; protocols != nullptr && protocols[i] != nullptr; ++i) {
            const std::string_view p = protocols[i];
            if (p != "http" && p != "https" && p != "icy" && p != "icyx") httpOnly = false;
        }
        if (!httpOnly || protocols == nullptr)
            gst_registry_remove_feature(registry, GST_PLUGIN_FEATURE(factory));
    }
    gst_plugin_feature_list_free(features);
}

void initGStreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        removeNonHTTPSources();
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

}  // namespace

// One start's pipeline and everything its GStreamer threads touch. Probes and handlers hold it
// through shared pointers, so it lives until the last of them is gone.
struct GstMediaEngine::Stream {
    enum class TagOrigin { id3, common };

    int64_t token = 0;
    Listener* listener = nullptr;
    GstElement* pipeline = nullptr;
    Options options;
    GTlsDatabase* tlsDatabase = nullptr;
    std::atomic<unsigned> httpStatus{0};

    // Held while a report is handed to the listener: reports of all threads stay in one order, and
    // none is made once the stream is closed.
    std::mutex reportMutex;
    bool closed = false;
    bool failed = false;
    bool playing = false;
    std::string lastIcyBlock;
    std::map<TagOrigin, MetadataBatch> lastTags;
    // Titles that icydemux cut out of the ICY blocks. Its tag events pass through later demuxers
    // (an ID3 demuxer behind it), which must not hand them on as titles of their own.
    std::set<std::string> icyDemuxTitles;

    ~Stream() {
        if (tlsDatabase != nullptr) g_object_unref(tlsDatabase);
    }

    void close() {
        std::lock_guard lock(reportMutex);
        closed = true;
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

struct DemuxWatch {
    StreamRef stream;
    Stream::TagOrigin origin;
    bool readTransportStream;
};

struct TsProbe {
    StreamRef stream;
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

GstPadProbeReturn onTransportStream(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& probe = *static_cast<TsProbe*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            const bool ts = caps != nullptr && gst_caps_get_size(caps) > 0 &&
                            gst_structure_has_name(gst_caps_get_structure(caps, 0), "video/mpegts");
            if (ts && !probe.extractor)
                probe.extractor = std::make_unique<TsId3Extractor>();
            else if (!ts)
                probe.extractor.reset();
        }
        return GST_PAD_PROBE_OK;
    }
    if (!probe.extractor || !(info->type & GST_PAD_PROBE_TYPE_BUFFER)) return GST_PAD_PROBE_OK;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
    auto tags = probe.extractor->feed(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    for (auto& tag : tags) probe.stream->reportId3(std::move(tag));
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

GstPadProbeReturn onDemuxedTags(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& watch = *static_cast<DemuxWatch*>(data);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event == nullptr || GST_EVENT_TYPE(event) != GST_EVENT_TAG) return GST_PAD_PROBE_OK;
    GstTagList* tags = nullptr;
    gst_event_parse_tag(event, &tags);
    if (tags == nullptr) return GST_PAD_PROBE_OK;
    gchar* title = nullptr;
    gchar* artist = nullptr;
    gst_tag_list_get_string(tags, GST_TAG_TITLE, &title);
    gst_tag_list_get_string(tags, GST_TAG_ARTIST, &artist);
    MetadataBatch batch;
    const bool id3 = watch.origin == Stream::TagOrigin::id3;
    if (title != nullptr && *title != '\0')
        batch.pairs.emplace_back(id3 ? "id3/TIT2" : "common/title", title);
    if (artist != nullptr && *artist != '\0')
        batch.pairs.emplace_back(id3 ? "id3/TPE1" : "common/artist", artist);
    g_free(title);
    g_free(artist);
    if (!batch.pairs.empty()) watch.stream->reportTags(watch.origin, std::move(batch));
    return GST_PAD_PROBE_OK;
}

void watchDemuxPad(GstPad* pad, const DemuxWatch& watch) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onDemuxedTags, new DemuxWatch(watch),
                      deleteBoxed<DemuxWatch>);
    if (watch.readTransportStream)
        gst_pad_add_probe(
            pad,
            static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
            onTransportStream, new TsProbe{watch.stream, nullptr}, deleteBoxed<TsProbe>);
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
    (*static_cast<StreamRef*>(data))->configureHTTPSource(source);
}

void onDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
    const StreamRef& stream = *static_cast<StreamRef*>(data);
    const std::string name = factoryName(element);
    if (name == "souphttpsrc") {
        // HLS segments are fetched by sources of their own; they get the same limits and trust.
        stream->configureHTTPSource(element);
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
        watchDemuxer(element, {stream, Stream::TagOrigin::id3, false});
    } else if (factoryKlassHas(element, "Demux")) {
        watchDemuxer(element, {stream, Stream::TagOrigin::common, name.starts_with("hlsdemux")});
    }
}

StreamFault classifyError(GstMessage* message, unsigned lastHttpStatus) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    StreamFault fault;
    fault.httpStatus = lastHttpStatus;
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
            stream->reportFailure(classifyError(message, stream->httpStatus.load()));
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
                GstState state;
                gst_message_parse_state_changed(message, nullptr, &state, nullptr);
                if (state == GST_STATE_PLAYING) stream->reportPlaying();
            }
            break;
        default:
            break;
    }
    return GST_BUS_DROP;
}

}  // namespace

GstMediaEngine::GstMediaEngine() : GstMediaEngine(Options{}) {}

GstMediaEngine::GstMediaEngine(Options options) : options_(std::move(options)) {
    initGStreamer();
}

GstMediaEngine::~GstMediaEngine() {
    closeStream();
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
            stream->tlsDatabase = g_tls_file_database_new(options_.caFile.c_str(), &error);
            if (error != nullptr) g_error_free(error);
        }
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        if (playbin == nullptr) {
            stream->reportFailure({});
            return;
        }
        stream->pipeline = GST_ELEMENT(gst_object_ref_sink(playbin));
        g_object_set(playbin, "uri", url_.c_str(), "flags", playFlagAudio | playFlagSoftVolume, "volume",
                     volume_, nullptr);
        if (!options_.audioSink.empty()) {
            GError* error = nullptr;
            GstElement* sink = gst_parse_bin_from_description(options_.audioSink.c_str(), TRUE, &error);
            if (error != nullptr) g_error_free(error);
            if (sink != nullptr) g_object_set(playbin, "audio-sink", sink, nullptr);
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
