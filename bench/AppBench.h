#pragma once

// What the benchmarks of the application's code share: one Qt application object, an engine
// that plays nothing and a model over a list of stations without files.

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/AppModel.h"
#include "app/interfaces/MediaEngine.h"
#include "kit/base/Date.h"
#include "kit/base/SettingsStore.h"

namespace tolvane::bench {

inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "tolvane_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// For the benches that draw widgets; offscreen unless a platform is chosen.
inline QApplication& widgetsApp() {
    static int argc = 1;
    static char name[] = "tolvane_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

class SilentEngine : public MediaEngine {
public:
    void setListener(Listener*) override {}
    void setItem(const std::string&, int64_t) override {}
    void play() override {}
    void pause() override {}
    void setVolume(double) override {}
    std::vector<AudioOutput> audioOutputs() override { return {}; }
    void setAudioOutput(const std::string&) override {}
};

// A model over `stations` with no files, settings or network, its lists not built yet: a bench
// adds its library, then calls rebuildIndex.
struct FilelessModel {
    enum class App { core, widgets };

    QTemporaryDir dir;
    MemorySettingsStore settings;
    std::unique_ptr<AppModel> model;

    explicit FilelessModel(const std::vector<Station>& stations, App kind = App::core) {
        if (kind == App::widgets)
            widgetsApp();
        else
            app();
        AppModel::Services services;
        services.settings = &settings;
        services.engine = std::make_unique<SilentEngine>();
        services.dataFolder = dir.path() + "/data";
        services.cacheFolder = dir.path() + "/cache";
        model = std::make_unique<AppModel>(false, true, std::nullopt, std::move(services));
        model->setCatalog(Catalog(stations, tolvane::now(), Catalog::Source::directory));
    }
};

}  // namespace tolvane::bench
