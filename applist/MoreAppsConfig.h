#pragma once

#include <QString>

#include <optional>

namespace tolvane::moreapps {

// How a host program describes itself to the package.
struct MoreAppsConfig {
    QString thisApp;    // its own id in the feed; never shown
    QString utmSource;  // the tag it puts on links to the maker's site
    bool isDirect = true;
    std::optional<QString> bundleID;
    bool allowsNetwork = false;

    MoreAppsConfig(QString thisApp, std::optional<QString> utmSource, bool isDirect,
                   std::optional<QString> bundleID, bool allowsNetwork)
        : thisApp(thisApp),
          utmSource(utmSource.value_or(thisApp)),
          isDirect(isDirect),
          bundleID(std::move(bundleID)),
          allowsNetwork(allowsNetwork) {}
};

}  // namespace tolvane::moreapps
