#include "GstEngineInternals.h"

#include <gio/gio.h>

#include <future>
#include <initializer_list>
#include <mutex>
#include <string_view>

namespace tolvane {

namespace {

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
// Loading a plugin later registers its elements again; those leave as they arrive.
void removeNonHTTPSources() {
    GstRegistry* registry = gst_registry_get();
    g_signal_connect(registry, "feature-added", G_CALLBACK(onFeatureAdded), nullptr);
    GList* features = gst_registry_get_feature_list(registry, GST_TYPE_ELEMENT_FACTORY);
    for (GList* l = features; l != nullptr; l = l->next)
        if (isNonHTTPSource(GST_PLUGIN_FEATURE(l->data)))
            gst_registry_remove_feature(registry, GST_PLUGIN_FEATURE(l->data));
    gst_plugin_feature_list_free(features);
}

// Loads the plugins of these elements by making one of each and dropping it.
void makeOneOfEach(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (GstElement* element = gst_element_factory_make(name, nullptr))
            gst_object_unref(gst_object_ref_sink(element));
}

// The MP3 decoders share one rank, so decodebin takes libav's by its name; libav's AAC decoder
// outranks faad; and libav's typefinders are asked about every stream the common ones are not sure
// of (an MP3 stream joined mid-frame). Each of them loads the libav plugin and the codec libraries
// it links, tens of megabytes, for the two formats nearly every station sends. Those two decoders
// go first and libav's typefinders leave this process's registry; libav still decodes the rest.
void keepLibavForTheRest() {
    GstRegistry* registry = gst_registry_get();
    for (const char* name : {"mpg123audiodec", "faad"}) {
        if (GstPluginFeature* decoder = gst_registry_lookup_feature(registry, name)) {
            gst_plugin_feature_set_rank(decoder, GST_RANK_PRIMARY + 1);
            gst_object_unref(decoder);
        }
    }
    GList* finders = gst_type_find_factory_get_list();
    for (GList* l = finders; l != nullptr; l = l->next)
        if (g_strcmp0(gst_plugin_feature_get_plugin_name(GST_PLUGIN_FEATURE(l->data)), "libav") == 0)
            gst_registry_remove_feature(registry, GST_PLUGIN_FEATURE(l->data));
    gst_plugin_feature_list_free(finders);
}

}  // namespace

void initGStreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        removeNonHTTPSources();
        keepLibavForTheRest();
    });
}

// GStreamer loads plugins and the system's certificate authorities when a start first needs them,
// which made the first start of a process markedly slower than the others. This does the part every
// start needs once per process, off the caller's thread: the elements around the decoder, the HTTP
// source and what it asks of the system. Typefinders, demuxers and decoders bring tens of megabytes
// of libraries with them (the libav plugin above all), so an idle player goes without them until
// warmUpForStreams().
void warmUp() {
    static std::once_flag once;
    static std::future<void> done;
    std::call_once(once, [] {
        done = std::async(std::launch::async, [] {
            initGStreamer();
            makeOneOfEach({"playbin", "uridecodebin", "decodebin", "souphttpsrc", "typefind", "queue2",
                           "multiqueue", "playsink", "audioconvert", "audioresample", "volume",
                           "autoaudiosink", "fakesink"});
            // The HTTP source asks for the proxy settings.
            g_proxy_resolver_get_default();
            g_network_monitor_get_default();
            if (GTlsDatabase* database = g_tls_backend_get_default_database(g_tls_backend_get_default()))
                g_object_unref(database);
        });
    });
}

// What only a stream needs: demuxers, parsers, decoders and every typefinder (typefinding calls
// them all until one is sure). Loaded beside the first start while it connects, or earlier when a
// start is expected; a start that needs a plugin still loading waits for it instead of loading it a
// second time.
void warmUpForStreams() {
    static std::once_flag once;
    static std::future<void> done;
    std::call_once(once, [] {
        done = std::async(std::launch::async, [] {
            initGStreamer();
            makeOneOfEach({"icydemux", "id3demux", "mpegaudioparse", "mpg123audiodec", "aacparse", "faad",
                           "hlsdemux", "tsdemux"});
            GList* finders = gst_type_find_factory_get_list();
            for (GList* l = finders; l != nullptr; l = l->next) {
                if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(l->data)))
                    gst_object_unref(loaded);
            }
            gst_plugin_feature_list_free(finders);
        });
    });
}

}  // namespace tolvane
