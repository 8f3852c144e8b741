#include "GstModule.h"

#include <dlfcn.h>

#include <QtGlobal>

#include <future>

namespace tolvane {

GstModule::GstModule(std::filesystem::path file) : file_(std::move(file)) {}

GstModule& GstModule::program() {
    // Never destroyed: a warm-up may still be loading it while the process ends.
    static GstModule* module = new GstModule([] {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        // Up from the program's folder: /opt/app/bin/player gives
        // /opt/app/lib/tolvane/tolvane-gst.so.
        return self.parent_path().parent_path() / gstmodule::folder / gstmodule::fileName;
    }());
    return *module;
}

const gstmodule::Entries* GstModule::entries() {
    std::call_once(once_, [this] {
        // RTLD_NOW makes unresolved symbols fail here, not in the middle of playback. The handle
        // is never closed, so the table and its functions stay valid.
        void* handle = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = dlerror();
            failure_ = reason != nullptr ? reason : "cannot open " + file_.string();
        } else if (auto entry = reinterpret_cast<gstmodule::Entry>(dlsym(handle, gstmodule::entryName))) {
            entries_ = entry();
        } else {
            failure_ = "no entry point in " + file_.string();
        }
        if (entries_ == nullptr) qWarning("The media module could not be loaded: %s", failure_.c_str());
    });
    return entries_;
}

const char* const GstModuleEngine::unavailable =
    "Playback is unavailable: the player’s media module could not be loaded.";

GstModuleEngine::GstModuleEngine(GstMediaEngine::Options options, GstModule& module)
    : options_(std::move(options)), module_(module) {}

GstModuleEngine::~GstModuleEngine() = default;

namespace {

// Each runs once per process; a load still under way when the process ends is waited for.
template <typename Warm>
void loadAndWarm(std::once_flag& once, std::future<void>& done, Warm warm) {
    std::call_once(once, [&done, warm] {
        // The future has to be kept: dropping the one std::async returns would block the caller
        // until the task ends.
        done = std::async(std::launch::async, [warm] {
            if (const gstmodule::Entries* entries = GstModule::program().entries()) warm(*entries);
        });
    });
}

}  // namespace

void GstModuleEngine::startWarmUp() {
    static std::once_flag once;
    static std::future<void> done;
    loadAndWarm(once, done, [](const gstmodule::Entries& entries) { entries.warmUp(); });
}

void GstModuleEngine::startStreamWarmUp() {
    static std::once_flag once;
    static std::future<void> done;
    loadAndWarm(once, done, [](const gstmodule::Entries& entries) { entries.streamWarmUp(); });
}

MediaEngine* GstModuleEngine::engine() {
    // One attempt only: after a failed load this keeps returning null without trying again.
    if (tried_) return engine_.get();
    tried_ = true;
    const gstmodule::Entries* entries = module_.entries();
    if (entries == nullptr) return nullptr;
    engine_.reset(entries->create(options_));
    // The listener goes first, so that it is in place for whatever setItem leads to.
    engine_->setListener(listener_);
    if (volume_) engine_->setVolume(*volume_);
    if (output_) engine_->setAudioOutput(*output_);
    if (!url_.empty()) engine_->setItem(url_, token_);
    return engine_.get();
}

void GstModuleEngine::setListener(Listener* listener) {
    listener_ = listener;
    if (engine_) engine_->setListener(listener);
}

void GstModuleEngine::setItem(const std::string& url, int64_t token) {
    url_ = url;
    token_ = token;
    // The item is stored above because engine() reads it from there; a newly made engine thus gets
    // it once, not twice.
    if (engine_)
        engine_->setItem(url, token);
    else if (!url.empty())
        engine();  // which takes the item; letting go of one needs no engine
}

void GstModuleEngine::play() {
    // With no engine and no item there is nothing to start, so neither a load nor a failure report
    // follows.
    if (!engine_ && url_.empty()) return;
    if (MediaEngine* real = engine())
        real->play();
    else if (listener_ != nullptr)
        listener_->failed(token_, unavailable, FailureCause::thisMachine);
}

void GstModuleEngine::pause() {
    // Not remembered for later: engine() replays no play state, and a new engine starts only
    // through play().
    if (engine_) engine_->pause();
}

void GstModuleEngine::setVolume(double volume) {
    volume_ = volume;
    if (engine_) engine_->setVolume(volume);
}

std::vector<MediaEngine::AudioOutput> GstModuleEngine::audioOutputs() {
    if (MediaEngine* real = engine()) return real->audioOutputs();
    return {};
}

void GstModuleEngine::setAudioOutput(const std::string& id) {
    output_ = id;
    if (engine_) engine_->setAudioOutput(id);
}

}  // namespace tolvane
