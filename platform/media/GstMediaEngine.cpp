#include "GstMediaEngine.h"

#include <gst/gst.h>

#include "GstEngineInternals.h"
// After GLib: Qt's keyword macros would break its headers.
#include <QCoreApplication>
#include <QNetworkInformation>

#include <atomic>
#include <chrono>
#include <future>
#include <string_view>
#include <thread>

#include "RecordingTlsDatabase.h"

// State changes at debug level (QT_LOGGING_RULES="tolvane.media.debug=true"), failures as warnings.
// Outside text (addresses, tags, server messages) is never logged.
Q_LOGGING_CATEGORY(mediaLog, "tolvane.media", QtInfoMsg)

namespace tolvane {

namespace {

// playbin's GstPlayFlags: audio only. Without the buffering flag the pipeline never holds back the
// start to fill a queue; a live stream arrives at the pace it is played anyway. The volume is our
// own element in front of the output: playbin's software volume is never freed with its pipeline.
constexpr guint playFlagAudio = 0x2;

using StreamRef = std::shared_ptr<GstMediaEngine::Stream>;
using Stream = GstMediaEngine::Stream;

// Brings a pipeline down to NULL. A bin stops at the first child that fails a step, and after an
// error in a stall the decoding bin refuses PAUSED, which left the whole pipeline playing; each
// element is then brought down by itself, the output first.
bool stopPipeline(GstElement* pipeline) {
    if (gst_element_set_state(pipeline, GST_STATE_NULL) != GST_STATE_CHANGE_FAILURE) return true;
    GstIterator* it = gst_bin_iterate_sorted(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    for (bool more = true; more;) {
        switch (gst_iterator_next(it, &item)) {
            case GST_ITERATOR_OK:
                gst_element_set_state(GST_ELEMENT(g_value_get_object(&item)), GST_STATE_NULL);
                g_value_reset(&item);
                break;
            case GST_ITERATOR_RESYNC:
                gst_iterator_resync(it);
                break;
            default:
                more = false;
                break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return gst_element_set_state(pipeline, GST_STATE_NULL) != GST_STATE_CHANGE_FAILURE;
}

// Whether the system says this machine has no network: Qt's network information when it has a
// backend, and GLib's network monitor (no route to anywhere).
bool systemOffline(const std::atomic<bool>& disconnected) {
    return disconnected.load() || !g_network_monitor_get_network_available(g_network_monitor_get_default());
}

}  // namespace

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

GstMediaEngine::GstMediaEngine() : GstMediaEngine(Options{}) {}

GstMediaEngine::GstMediaEngine(Options options) : core_(std::make_shared<Core>()) {
    core_->options = std::move(options);
    Options& kept = core_->options;
    if (kept.warmUpAtOnce) warmUp();
    if (!kept.offline) {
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
        kept.offline = [disconnected] { return systemOffline(*disconnected); };
    }
    ended_ = core_->ended.get_future();
    // The thread holds the core, so that it can end after the engine is gone.
    std::thread([core = core_] { core->run(); }).detach();
}

void GstMediaEngine::startWarmUp() {
    warmUp();
}

void GstMediaEngine::startStreamWarmUp() {
    warmUpForStreams();
}

GstMediaEngine::~GstMediaEngine() {
    networkWatch_.reset();
    // From here on no report reaches the listener, whatever the thread still does.
    core_->listener->set(nullptr);
    core_->enqueue({});
    // Closing a stream takes a millisecond; on a sound server that hangs it takes as long as the
    // server does, and the process must not wait for that.
    constexpr auto patience = std::chrono::milliseconds(1000);
    if (ended_.wait_for(patience) != std::future_status::ready)
        qCWarning(mediaLog) << "the sound server does not answer; the stream closes later";
}

void GstMediaEngine::setListener(Listener* listener) {
    core_->listener->set(listener);
}

void GstMediaEngine::setItem(const std::string& url, int64_t token) {
    core_->enqueue([core = core_.get(), url, token] { core->setItem(url, token); });
}

void GstMediaEngine::play() {
    core_->enqueue([core = core_.get()] { core->play(); });
}

void GstMediaEngine::pause() {
    core_->enqueue([core = core_.get()] { core->pause(); });
}

void GstMediaEngine::setVolume(double volume) {
    core_->volume = volume;
    core_->enqueue([core = core_.get()] { core->applyVolume(); });
}

void GstMediaEngine::Core::setItem(std::string address, int64_t item) {
    closeStream();
    drop.reset();
    url = std::move(address);
    token = item;
}

void GstMediaEngine::Core::play() {
    if (url.empty() || drop) return;
    if (stream) {
        if (stream->pipeline != nullptr &&
            gst_element_set_state(stream->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            stream->reportFailure({});
        return;
    }
    startStream(false);
}

void GstMediaEngine::Core::pause() {
    // A paused live stream is started afresh, so nothing is gained by holding its connection.
    closeStream();
    drop.reset();
}

void GstMediaEngine::Core::applyVolume() {
    if (stream) stream->applyVolume(volume);
}

// Builds and starts the pipeline of the current item; `again` when it connects again after a drop.
void GstMediaEngine::Core::startStream(bool again) {
    initGStreamer();
    auto started = std::make_shared<Stream>();
    started->token = token;
    started->listener = listener;
    started->options = options;
    started->serial = ++streams;
    started->again = again;
    started->engineVolume = &volume;
    started->tell = [core = weak_from_this()](Event event) {
        if (const std::shared_ptr<Core> alive = core.lock())
            alive->enqueue([raw = alive.get(), event] { raw->handle(event); });
    };
    stream = started;
    qCDebug(mediaLog) << "item" << token << (again ? "connecting again" : "connecting");
    if (!isHTTPOrHTTPS(url)) {
        started->reportFailure({StreamFault::Kind::unsupported, 0});
        return;
    }
    warmUpForStreams();
    if (!options.caFile.empty()) {
        GError* error = nullptr;
        GTlsDatabase* trusted = g_tls_file_database_new(options.caFile.c_str(), &error);
        if (error != nullptr) g_error_free(error);
        if (trusted != nullptr) {
            started->tlsDatabase = recordingTlsDatabaseNew(trusted, started->tlsVerdict);
            g_object_unref(trusted);
        }
    } else {
        started->tlsDatabase = recordingTlsDatabaseNew(nullptr, started->tlsVerdict);
    }

    // The chosen output while it is there, else the configured sink, else the desktop's default
    // output; a reference of ours.
    GstElement* sink = nullptr;
    if (!chosenOutput.empty()) {
        listOutputs(*devices);
        if (const auto chosen = devices->listed.find(chosenOutput); chosen != devices->listed.end())
            if ((sink = gst_device_create_element(chosen->second, nullptr))) gst_object_ref_sink(sink);
    }
    if (sink == nullptr && !options.audioSink.empty()) {
        GError* error = nullptr;
        sink = gst_parse_bin_from_description(options.audioSink.c_str(), TRUE, &error);
        if (error != nullptr) g_error_free(error);
        if (sink != nullptr) gst_object_ref_sink(sink);
    }
    if (sink == nullptr) sink = defaultOutput();
    if (sink == nullptr) {
        started->reportFailure({StreamFault::Kind::output, 0});
        return;
    }

    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (playbin == nullptr) {
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
        started->reportFailure({});
        return;
    }
    started->pipeline = GST_ELEMENT(gst_object_ref_sink(playbin));
    g_object_set(playbin, "uri", url.c_str(), "flags", playFlagAudio, nullptr);
    started->watchesOutput = watchOutput(sink, started);
    started->serverVolume = serverVolumeOf(sink);
    if (started->serverVolume != nullptr) {
        started->output = sink;
        for (const char* property : {"notify::volume", "notify::mute"})
            g_signal_connect_data(started->serverVolume, property, G_CALLBACK(onServerVolume),
                                  new StreamRef(started), deleteBoxedClosure<StreamRef>, GConnectFlags{});
    } else {
        started->output = withVolume(sink, &started->volume);
    }
    g_object_set(playbin, "audio-sink", started->output, nullptr);
    gst_object_unref(sink);
    started->applyVolume(volume);

    GstBus* bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, onBusMessage, new StreamRef(started), deleteBoxed<StreamRef>);
    gst_object_unref(bus);
    g_signal_connect_data(playbin, "source-setup", G_CALLBACK(onSourceSetup), new StreamRef(started),
                          deleteBoxedClosure<StreamRef>, GConnectFlags{});
    g_signal_connect_data(playbin, "deep-element-added", G_CALLBACK(onDeepElementAdded),
                          new StreamRef(started), deleteBoxedClosure<StreamRef>, GConnectFlags{});
    if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        started->reportFailure({});
}

void GstMediaEngine::Core::closeStream() {
    if (!stream) return;
    qCDebug(mediaLog) << "item" << stream->token << "closed";
    stream->close();
    if (stream->pipeline != nullptr) {
        const bool stopped = stopPipeline(stream->pipeline);
        GstBus* bus = gst_element_get_bus(stream->pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        // A pipeline that still runs cannot be freed: its threads would go on in freed memory.
        if (stopped)
            gst_object_unref(stream->pipeline);
        else
            qCWarning(mediaLog) << "item" << stream->token << "could not be stopped; it is left as it is";
        stream->pipeline = nullptr;
    }
    stream.reset();
}

}  // namespace tolvane
