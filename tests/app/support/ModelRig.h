#pragma once

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/AppModel.h"
#include "CountingSettings.h"
#include "FakeDirectory.h"
#include "FakeEngine.h"
#include "FakeLocation.h"
#include "FakeTime.h"

namespace testpeers {

// One model with fake time, settings, engine, directory and location service, and its own folders.
struct ModelRig {
    QTemporaryDir dir;
    FakeClock clock;
    FakeTimers timers{&clock};
    CountingSettings settings;
    FakeEngine::Log engineLog;
    FakeLocationSource::Log location;
    std::string region = "DE";  // the desktop's territory; empty for a C locale
    bool withLocation = true;
    std::shared_ptr<CountingResolver> resolver = std::make_shared<CountingResolver>();
    std::shared_ptr<CountingTransport> transport = std::make_shared<CountingTransport>();
    std::unique_ptr<tolvane::AppModel> model;

    QString data() const { return dir.path() + "/data/Tolvane"; }
    QString cache() const { return dir.path() + "/cache/Tolvane"; }
    std::filesystem::path libraryPath() const {
        return std::filesystem::path(data().toStdString()) / "library.json";
    }

    tolvane::AppModel& make(bool persist, std::optional<std::string> snapshot = std::nullopt,
                            bool offline = false) {
        tolvane::AppModel::Services services;
        services.settings = &settings;
        services.engine = std::make_unique<FakeEngine>(engineLog);
        services.resolver = resolver;
        services.transport = transport;
        services.clock = std::shared_ptr<const tolvane::Clock>(&clock, [](const tolvane::Clock*) {});
        services.makeTimer = timers.factory();
        services.dataFolder = data();
        services.cacheFolder = cache();
        if (withLocation) services.location = std::make_unique<FakeLocationSource>(location);
        services.region = [this] { return region; };
        model =
            std::make_unique<tolvane::AppModel>(persist, offline, std::move(snapshot), std::move(services));
        return *model;
    }
};

}  // namespace testpeers
