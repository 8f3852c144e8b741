#pragma once

// What the benchmarks of the application's code share: one Qt application object and an engine
// that plays nothing.

#include <QCoreApplication>

#include <cstdint>
#include <string>

#include "app/interfaces/MediaEngine.h"

namespace tolvane::bench {

inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "tolvane_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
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

}  // namespace tolvane::bench
