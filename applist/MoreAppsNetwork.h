#pragma once

#include <QString>

namespace tolvane::moreapps::MoreAppsNetwork {

// Whether this process may open outgoing connections, learned once.
bool allowed();
bool allows(bool sandboxed, bool networkClient);

// The two facts read from a Flatpak sandbox's /.flatpak-info; outside one, not sandboxed.
struct SandboxFacts {
    bool sandboxed = false;
    bool networkClient = false;
};
SandboxFacts sandboxFacts(const QString& flatpakInfoPath);

}  // namespace tolvane::moreapps::MoreAppsNetwork
