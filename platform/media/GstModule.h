#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "GstMediaEngine.h"
#include "app/interfaces/MediaEngine.h"

// GStreamer, GLib's gio and the libraries they pull in live in a module of their own, loaded off
// the UI thread once the first window is painted, so that the program starts without them. The
// program links only GstModuleEngine, which forwards to the engine the module makes.

namespace tolvane {

namespace gstmodule {

inline constexpr const char* fileName = "tolvane-gst.so";
inline constexpr const char* folder = "lib/tolvane";
inline constexpr const char* entryName = "tolvane_gst_entries";

// What the module offers: the engine (owned by the caller) and the two warm-ups of GstMediaEngine.
struct Entries {
    MediaEngine* (*create)(const GstMediaEngine::Options& options);
    void (*warmUp)();
    void (*streamWarmUp)();
};
using Entry = const Entries* (*)();

}  // namespace gstmodule

// The module in one file, loaded at most once and never unloaded: GStreamer keeps global state.
class GstModule {
public:
    explicit GstModule(std::filesystem::path file);

    // The module beside the program, in ../lib/tolvane/, in the build tree as when installed.
    static GstModule& program();

    // Loads the module the first time; a caller while another thread loads it waits for that.
    // Null when it cannot be loaded, which is logged with the reason.
    const gstmodule::Entries* entries();

private:
    std::filesystem::path file_;
    std::once_flag once_;
    const gstmodule::Entries* entries_ = nullptr;
    std::string failure_;
};

// The program's media engine: keeps what the player sets until something needs the real engine
// (an item to play, the list of outputs), then loads the module, if the warm-up has not, and
// forwards every call to the engine it makes. A module that cannot be loaded fails each start,
// as this machine's fault.
class GstModuleEngine final : public MediaEngine {
public:
    explicit GstModuleEngine(GstMediaEngine::Options options, GstModule& module = GstModule::program());
    ~GstModuleEngine() override;

    // Load the program's module off the caller's thread, then warm it up as GstMediaEngine's do.
    static void startWarmUp();
    static void startStreamWarmUp();

    void setListener(Listener* listener) override;
    void setItem(const std::string& url, int64_t token) override;
    void play() override;
    void pause() override;
    void setVolume(double volume) override;
    std::vector<AudioOutput> audioOutputs() override;
    void setAudioOutput(const std::string& id) override;

    // What a start reports when the module cannot be loaded.
    static const char* const unavailable;

private:
    // The engine, made at the first call; null when the module cannot be loaded.
    MediaEngine* engine();

    GstMediaEngine::Options options_;
    GstModule& module_;
    std::unique_ptr<MediaEngine> engine_;
    bool tried_ = false;
    Listener* listener_ = nullptr;
    std::optional<double> volume_;
    std::optional<std::string> output_;
    std::string url_;
    int64_t token_ = 0;
};

}  // namespace tolvane
