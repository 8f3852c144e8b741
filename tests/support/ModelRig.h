#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CountingSettings.h"
#include "FakeDirectory.h"
#include "FakeEngine.h"
#include "FakeLocation.h"
#include "FakeTime.h"
#include "RecordingDesktop.h"
#include "ScriptedTransport.h"
#include "app/AppModel.h"

namespace testpeers {

// One model with fake time, settings, engine, directory and location service, and its own folders.
struct ModelRig {
    QTemporaryDir dir;
    FakeClock clock;
    FakeTimers timers{&clock};
    CountingSettings settings;
    FakeEngine::Log engineLog;
    FakeLocationSource::Log location;
    std::string region = "DE";                   // the desktop's territory; empty for a C locale
    tolvane::AppModel::CatalogLoad catalogLoad;  // none: the model reads its own
    bool withLocation = true;
    std::shared_ptr<CountingResolver> resolver = std::make_shared<CountingResolver>();
    std::shared_ptr<CountingTransport> transport = std::make_shared<CountingTransport>();
    // When set, the model talks to this instead of `transport`.
    std::shared_ptr<ScriptedTransport> scripted;
    RecordingDesktop desktop;
    FakeEngine* engine = nullptr;
    // When set, the model plays through this engine and `engine` stays none.
    std::function<std::unique_ptr<tolvane::MediaEngine>()> makeEngine;
    std::unique_ptr<tolvane::AppModel> model;

    // A test that failed half-way may leave a request waiting; the model joins its reads when it goes.
    ~ModelRig() {
        if (scripted) scripted->releaseAll();
        model.reset();
    }

    QString data() const { return dir.path() + "/data/Tolvane"; }
    QString cache() const { return dir.path() + "/cache/Tolvane"; }
    std::filesystem::path libraryPath() const {
        return std::filesystem::path(data().toStdString()) / "library.json";
    }

    tolvane::AppModel& make(bool persist, std::optional<std::string> snapshot = std::nullopt,
                            bool offline = false) {
        tolvane::AppModel::Services services;
        services.settings = &settings;
        if (makeEngine) {
            services.engine = makeEngine();
        } else {
            auto fakeEngine = std::make_unique<FakeEngine>(engineLog);
            engine = fakeEngine.get();
            services.engine = std::move(fakeEngine);
        }
        services.resolver = resolver;
        services.transport = scripted ? std::shared_ptr<tolvane::HTTPTransport>(scripted) : transport;
        services.desktop = &desktop;
        services.clock = std::shared_ptr<const tolvane::Clock>(&clock, [](const tolvane::Clock*) {});
        services.makeTimer = timers.factory();
        services.dataFolder = data();
        services.cacheFolder = cache();
        if (withLocation) services.location = std::make_unique<FakeLocationSource>(location);
        services.region = [this] { return region; };
        services.catalogLoad = std::move(catalogLoad);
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
    // The engine's reports for the player's current start.
    void reportPlaying() {
        engine->listener()->playing(model->player().generation());
        QCoreApplication::processEvents();
    }
    void reportFailed(tolvane::FailureCause cause = tolvane::FailureCause::station,
                      std::string text = "gone") {
        engine->listener()->failed(model->player().generation(), std::move(text), cause);
        QCoreApplication::processEvents();
    }
};

}  // namespace testpeers
