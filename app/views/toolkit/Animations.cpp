/*
 * Keeps one process-wide switch, on at start, in a relaxed atomic: it may be read from other
 * threads but orders no other data.
 */
#include "app/views/toolkit/Animations.h"

#include <atomic>

namespace tolvane {

namespace {
std::atomic<bool> animationsEnabled{true};
}

bool Animations::enabled() {
    return animationsEnabled.load(std::memory_order_relaxed);
}

void Animations::setEnabled(bool enabled) {
    animationsEnabled.store(enabled, std::memory_order_relaxed);
}

}  // namespace tolvane
