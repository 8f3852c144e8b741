/*
 * Decides whether outgoing connections are open to the process by reading a Flatpak info file.
 * allowed() passes the two facts from sandboxFacts() through allows() and keeps the answer until
 * the process ends. An absent file means no sandbox, which permits the network.
 */
#include "applist/MoreAppsNetwork.h"

#include <QFile>
#include <QStringList>

namespace tolvane::moreapps::MoreAppsNetwork {

bool allows(bool sandboxed, bool networkClient) {
    return !sandboxed || networkClient;
}

SandboxFacts sandboxFacts(const QString& flatpakInfoPath) {
    QFile file(flatpakInfoPath);
    if (!file.exists()) return {};
    // The file exists from here on, so a failed open still reports a sandbox without network, and
    // allows() answers false.
    SandboxFacts facts{.sandboxed = true, .networkClient = false};
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return facts;
    // The key file's [Context] group lists what the sandbox shares, e.g. "shared=network;ipc;".
    bool inContext = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inContext = line == QLatin1String("[Context]");
            continue;
        }
        if (!inContext || !line.startsWith(QLatin1String("shared="))) continue;
        // mid(7) drops "shared=", so "shared=network;ipc;" yields "network" and "ipc"; an entry
        // has to match whole.
        const QStringList shared = line.mid(7).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        facts.networkClient = shared.contains(QLatin1String("network"));
    }
    return facts;
}

bool allowed() {
    static const bool result = [] {
        const SandboxFacts facts = sandboxFacts(QStringLiteral("/.flatpak-info"));
        return allows(facts.sandboxed, facts.networkClient);
    }();
    return result;
}

}  // namespace tolvane::moreapps::MoreAppsNetwork
