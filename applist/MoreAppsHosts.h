#pragma once

#include <QString>

namespace tolvane::moreapps {

// The package's host names, fixed when it is built (all lower case). An empty setting names no
// host: it matches nothing, and an empty maker site host means there is no feed to ask.
struct MoreAppsHosts {
    static QString makerSite();
    static QString makerWWW();  // "www." + makerSite(), or empty when that is empty
    static QString appStoreWeb();
    static QString storeDomain();
};

}  // namespace tolvane::moreapps
