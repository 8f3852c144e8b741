#pragma once

#include "platform/media/GstMediaEngine.h"

namespace testpeers {

// The engine as the tests run it: audio goes to a fake sink that keeps real time.
inline tolvane::GstMediaEngine::Options fakeSinkOptions() {
    tolvane::GstMediaEngine::Options options;
    options.audioSink = "fakesink sync=true";
    return options;
}

}  // namespace testpeers
