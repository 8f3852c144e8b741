#include "GstEngineInternals.h"

#include <gst/audio/streamvolume.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>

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

namespace {

// What a sound server or a sound card coming or going changes: the sockets of PulseAudio and
// PipeWire (a restarted server makes its socket anew) and the folder of the sound cards' devices.
struct OutputsSignature {
    std::vector<std::tuple<bool, ino_t, timespec>> places;

    friend bool operator==(const OutputsSignature& a, const OutputsSignature& b) {
        if (a.places.size() != b.places.size()) return false;
        for (size_t i = 0; i < a.places.size(); ++i) {
            const auto& [aExists, aNode, aTime] = a.places[i];
            const auto& [bExists, bNode, bTime] = b.places[i];
            if (aExists != bExists || aNode != bNode || aTime.tv_sec != bTime.tv_sec ||
                aTime.tv_nsec != bTime.tv_nsec)
                return false;
        }
        return true;
    }
};

OutputsSignature outputsSignature() {
    std::vector<std::string> paths;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtimeDir = runtime != nullptr ? runtime : "";
    const char* pulse = std::getenv("PULSE_SERVER");
    const std::string_view pulseServer = pulse != nullptr ? pulse : "";
    if (pulseServer.starts_with("unix:"))
        paths.emplace_back(pulseServer.substr(5));
    else if (!runtimeDir.empty())
        paths.push_back(runtimeDir + "/pulse/native");
    if (!runtimeDir.empty()) paths.push_back(runtimeDir + "/pipewire-0");
    paths.emplace_back("/dev/snd");
    OutputsSignature signature;
    for (const std::string& path : paths) {
        struct stat info {};
        const bool exists = ::stat(path.c_str(), &info) == 0;
        signature.places.emplace_back(exists, exists ? info.st_ino : 0, exists ? info.st_mtim : timespec{});
    }
    return signature;
}

// Probing the automatic output tries every kind of sink in turn; those that find no device (ALSA
// without a sound card) write their complaints to the standard error. The sinks' failure is
// reported on its own, so ALSA's messages are left out.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
    static std::once_flag once;
    std::call_once(once, [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (alsa == nullptr) return;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&ignoreAlsaError);
    });
}

// The last probe that found no output, and what the system's sound looked like then.
std::mutex probeMutex;
std::optional<OutputsSignature> foundNothingAt;

}  // namespace

// The desktop's default output, readied (it picks its device then), with a reference of ours;
// none when only a fake one is left (no sound server, no sound card). After a probe that found
// nothing, the next one waits for a sound server or a sound card to come or go: a stream that
// keeps connecting again while there is no sound server does not probe every time.
GstElement* defaultOutput() {
    const OutputsSignature signature = outputsSignature();
    {
        std::lock_guard lock(probeMutex);
        if (foundNothingAt == signature) return nullptr;
    }
    silenceAlsa();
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
    {
        std::lock_guard lock(probeMutex);
        foundNothingAt = real ? std::nullopt : std::optional(signature);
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
