/*
 * Maps window identifiers to callbacks and runs the one asked for. Adding an identifier again
 * replaces its callback, and an empty callback counts as unregistered.
 */
#include "app/WindowRegistry.h"

#include <QLoggingCategory>

namespace tolvane {

Q_LOGGING_CATEGORY(windowsLog, "tolvane.windows")

void WindowRegistry::add(const QString& id, Opener open) {
    openers_[id] = std::move(open);
}

bool WindowRegistry::open(const QString& id) const {
    const auto it = openers_.find(id);
    if (it == openers_.end() || !it->second) {
        qCDebug(windowsLog) << "no window registered as" << id;
        return false;
    }
    it->second();
    return true;
}

}  // namespace tolvane
