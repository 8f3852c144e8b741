// The one symbol the media module exports (see GstModule.h).

#include "GstModule.h"

namespace {

tolvane::MediaEngine* create(const tolvane::GstMediaEngine::Options& options) {
    return new tolvane::GstMediaEngine(options);
}

constexpr tolvane::gstmodule::Entries entries{&create, &tolvane::GstMediaEngine::startWarmUp,
                                              &tolvane::GstMediaEngine::startStreamWarmUp};

}  // namespace

extern "C" __attribute__((visibility("default"))) const tolvane::gstmodule::Entries* tolvane_gst_entries() {
    return &entries;
}
