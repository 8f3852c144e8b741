#include "applist/MoreAppsHosts.h"

namespace tolvane::moreapps {

QString MoreAppsHosts::makerSite() {
    return QStringLiteral(TOLVANE_MORE_APPS_MAKER_HOST).toLower();
}

QString MoreAppsHosts::makerWWW() {
    const QString site = makerSite();
    return site.isEmpty() ? QString() : QStringLiteral("www.") + site;
}

QString MoreAppsHosts::appStoreWeb() {
    return QStringLiteral(TOLVANE_MORE_APPS_APP_STORE_HOST).toLower();
}

QString MoreAppsHosts::storeDomain() {
    return QStringLiteral(TOLVANE_MORE_APPS_STORE_DOMAIN).toLower();
}

}  // namespace tolvane::moreapps
