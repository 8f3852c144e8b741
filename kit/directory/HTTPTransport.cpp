/*
 * Loads the libcurl module on demand and passes requests to its entry point. data() first waits
 * out a hold set by holdLoadUntilAside, then gets the entry from curlEntry(), which loads the
 * module on whichever thread comes first. loadAside() ends the hold and starts the same load on a
 * background thread. The hold and the loaded entry belong to the process, so all CurlTransport
 * objects share them.
 */
#include "kit/directory/HTTPTransport.h"

#include <dlfcn.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "kit/base/Text.h"
#include "kit/directory/CurlTransfer.h"

namespace tolvane {

namespace {

// Loaded once per process and never unloaded: libcurl keeps global state.
curlmodule::Entry curlEntry() {
    // A failed load returns normally, so call_once counts it as done: the message is kept and
    // every later call throws it again without another attempt.
    static std::once_flag once;
    static curlmodule::Entry entry = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        // A program at /opt/app/bin/player looks for /opt/app/lib/tolvane/tolvane-curl.so.
        const std::filesystem::path module =
            program.parent_path().parent_path() / curlmodule::folder / curlmodule::fileName;
        // Resolving function symbols now makes a missing one fail here and not in the middle of a
        // request.
        void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = dlerror();
            failure =
                "the HTTP module could not be loaded: " + std::string(reason ? reason : module.string());
            return;
        }
        entry = reinterpret_cast<curlmodule::Entry>(dlsym(handle, curlmodule::entryName));
        if (entry == nullptr) failure = "the HTTP module has no entry point: " + module.string();
    });
    if (entry == nullptr) throw TransportError(TransportError::Kind::other, failure);
    return entry;
}

// Held while the program keeps libcurl back for its first frame. Never destroyed: a request may
// still wait on it while the process ends.
struct LoadHold {
    std::mutex mutex;
    std::condition_variable_any ended;
    std::optional<std::chrono::steady_clock::time_point> until;
};

LoadHold& loadHold() {
    static auto* hold = new LoadHold;
    return *hold;
}

void waitOutLoadHold(std::stop_token stop) {
    LoadHold& hold = loadHold();
    std::unique_lock lock(hold.mutex);
    if (!hold.until) return;
    // The result is true when loadAside() cleared the hold. On false the time ran out, and the
    // caller goes on to load the module itself, or a stop was requested.
    const bool ended = hold.ended.wait_until(lock, stop, *hold.until, [&hold] { return !hold.until; });
    if (!ended && stop.stop_requested()) throw OperationCancelled();
}

}  // namespace

const std::string* HTTPResponse::header(std::string_view name) const {
    for (const auto& [field, value] : headers)
        if (text::equalIgnoringASCIICase(field, name)) return &value;
    return nullptr;
}

CurlTransport::CurlTransport() : CurlTransport(Options{}) {}

CurlTransport::CurlTransport(Options options) : options_(std::move(options)) {}

void CurlTransport::holdLoadUntilAside(std::chrono::milliseconds atMost) {
    LoadHold& hold = loadHold();
    const std::lock_guard lock(hold.mutex);
    hold.until = std::chrono::steady_clock::now() + atMost;
}

void CurlTransport::loadAside() {
    LoadHold& hold = loadHold();
    {
        const std::lock_guard lock(hold.mutex);
        // Clearing the value is what waiters test for; a notification alone would send them back
        // to sleep.
        hold.until.reset();
    }
    hold.ended.notify_all();
    static std::once_flag once;
    std::call_once(once, [] {
        std::thread([] {
            // An exception that left the thread's function would end the program.
            try {
                (void)curlEntry();
            } catch (const TransportError&) {
                // The first request reports it.
            }
        }).detach();
    });
}

HTTPResponse CurlTransport::data(const HTTPRequest& request, std::stop_token stop) {
    if (stop.stop_requested()) throw OperationCancelled();
    waitOutLoadHold(stop);
    // If the background load is still running, this waits for it inside call_once.
    const curlmodule::Entry transfer = curlEntry();
    HTTPResponse response;
    transfer(&options_, &request, &stop, &response);
    return response;
}

}  // namespace tolvane
