#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CountingSettings.h"
#include "FakeDirectory.h"
#include "FakeEngine.h"
#include "FakeLocation.h"
#include "FakeTime.h"
#include "app/AppModel.h"
#include "app/DesktopServices.h"

namespace testpeers {

// A transport that answers from a table the test fills and records every request. The directory's
// requests (…/json/url/…, …/json/vote/…) get `directoryAnswer`; any other address its entry in
// `bodies`, or a connection failure. An address in `held` waits until release() (stop tokens are
// ignored, so a late answer does arrive).
class ScriptedTransport : public tolvane::HTTPTransport {
public:
    tolvane::HTTPResponse data(const tolvane::HTTPRequest& request, std::stop_token) override {
        std::function<tolvane::HTTPResponse()> answer;
        {
            std::unique_lock lock(mutex_);
            requests_.push_back(request);
            if (request.url.find("/json/") != std::string::npos) answer = directoryAnswer;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held.count(request.url); });
            if (!answer) {
                auto it = bodies.find(request.url);
                if (it == bodies.end())
                    throw tolvane::TransportError(tolvane::TransportError::Kind::connection, "none");
                return {200, it->second};
            }
        }
        return answer();
    }
    void release(const std::string& url) {
        std::lock_guard lock(mutex_);
        held.erase(url);
        changed_.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        held.clear();
        changed_.notify_all();
    }
    std::vector<tolvane::HTTPRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int count(const std::string& part) const {
        int n = 0;
        for (const auto& r : requests())
            if (r.url.find(part) != std::string::npos) ++n;
        return n;
    }

    // Set before the model runs.
    std::map<std::string, std::string> bodies;
    std::set<std::string> held;
    std::function<tolvane::HTTPResponse()> directoryAnswer = [] { return tolvane::HTTPResponse{200, "{}"}; };

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<tolvane::HTTPRequest> requests_;
};

// Records the addresses the model hands to the desktop.
class RecordingDesktop : public tolvane::DesktopServices {
public:
    std::vector<QUrl> opened;
    void copyText(const QString&) override {}
    void activate(QWindow*) override {}

protected:
    bool openCheckedUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
};

// One model with fake time, settings, engine, directory, desktop and location service, and its own
// folders.
struct ModelRig {
    QTemporaryDir dir;
    FakeClock clock;
    FakeTimers timers{&clock};
    CountingSettings settings;
    FakeEngine::Log engineLog;
    FakeEngine* engine = nullptr;
    RecordingDesktop desktop;
    FakeLocationSource::Log location;
    std::string region = "DE";  // the desktop's territory; empty for a C locale
    bool withLocation = true;
    std::shared_ptr<CountingResolver> resolver = std::make_shared<CountingResolver>();
    std::shared_ptr<tolvane::HTTPTransport> transport = std::make_shared<ScriptedTransport>();
    std::unique_ptr<tolvane::AppModel> model;

    // A test that failed half-way may leave a request waiting; the model joins its reads when it goes.
    ~ModelRig() {
        scripted().releaseAll();
        model.reset();
    }

    ScriptedTransport& scripted() { return static_cast<ScriptedTransport&>(*transport); }

    QString data() const { return dir.path() + "/data/Tolvane"; }
    QString cache() const { return dir.path() + "/cache/Tolvane"; }
    std::filesystem::path libraryPath() const {
        return std::filesystem::path(data().toStdString()) / "library.json";
    }

    tolvane::AppModel& make(bool persist = true, bool offline = false) {
        return make(persist, std::nullopt, offline);
    }

    // A text literal would otherwise pick the overload above.
    tolvane::AppModel& make(bool persist, const char* snapshot, bool offline = false) {
        return make(persist, std::optional<std::string>(snapshot), offline);
    }

    tolvane::AppModel& make(bool persist, std::optional<std::string> snapshot, bool offline = false) {
        tolvane::AppModel::Services services;
        services.settings = &settings;
        auto e = std::make_unique<FakeEngine>(engineLog);
        engine = e.get();
        services.engine = std::move(e);
        services.resolver = resolver;
        services.transport = transport;
        services.clock = std::shared_ptr<const tolvane::Clock>(&clock, [](const tolvane::Clock*) {});
        services.makeTimer = timers.factory();
        services.desktop = &desktop;
        services.dataFolder = data();
        services.cacheFolder = cache();
        if (withLocation) services.location = std::make_unique<FakeLocationSource>(location);
        services.region = [this] { return region; };
        model =
            std::make_unique<tolvane::AppModel>(persist, offline, std::move(snapshot), std::move(services));
        return *model;
    }

    // The stream addresses the player handed to the engine, in order.
    std::vector<std::string> startedURLs() const {
        std::vector<std::string> urls;
        for (const auto& item : engineLog.items)
            if (!item.first.empty()) urls.push_back(item.first);
        return urls;
    }
    // The engine's report for the player's current start.
    void reportPlaying() {
        engine->listener()->playing(model->player().generation());
        QCoreApplication::processEvents();
    }
    void reportFailed() {
        engine->listener()->failed(model->player().generation(), "gone");
        QCoreApplication::processEvents();
    }
};

}  // namespace testpeers
