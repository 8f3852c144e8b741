#include "GstEngineInternals.h"

#include <gst/audio/streamvolume.h>

#include <chrono>
#include <future>
#include <thread>

namespace tolvane {

namespace {

using StreamRef = std::shared_ptr<GstMediaEngine::Stream>;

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

std::vector<MediaEngine::AudioOutput> GstMediaEngine::audioOutputs() {
    initGStreamer();
    // The device monitor asks the sound server, and waits for as long as one that hangs takes.
    auto answer = std::make_shared<std::promise<std::vector<AudioOutput>>>();
    std::future<std::vector<AudioOutput>> listed = answer->get_future();
    std::thread([answer] {
        Devices devices;
        answer->set_value(listOutputs(devices));
    }).detach();
    if (listed.wait_for(std::chrono::seconds(1)) != std::future_status::ready) return {};
    return listed.get();
}

void GstMediaEngine::setAudioOutput(const std::string& id) {
    core_->enqueue([core = core_.get(), id] { core->setAudioOutput(id); });
}

void GstMediaEngine::Core::setAudioOutput(std::string id) {
    chosenOutput = std::move(id);
    // A failed stream stays failed, the player is about to let go of it; a stream that dropped
    // connects again to the new output.
    if (!stream || drop) return;
    {
        std::lock_guard reports(stream->reportMutex);
        if (stream->failed) return;
    }
    closeStream();
    startStream(false);
}

}  // namespace tolvane
