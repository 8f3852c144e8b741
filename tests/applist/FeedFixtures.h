/*
 * Builds app-list feeds in two forms: JSON bytes for the decoder and ready-made entries that skip
 * it. The byte builders stack, with feedOf filling an array from appObject and feedBytes wrapping
 * it with a schema number.
 */
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "applist/MoreAppsFeed.h"

// Feeds for the app-list tests. The tests' build of the package knows these hosts: maker site
// "maker.example" (and "www.maker.example"), app store "appstore.example", store "shop.example".
namespace applisttest {

// The name and detail take only the first 30 and 60 characters of the id, so an overlong id
// doesn't make them overlong too.
inline QJsonObject appObject(const QString& id,
                             const QString& url = QStringLiteral("https://maker.example/x")) {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), QStringLiteral("App ") + id.left(30)},
        {QStringLiteral("detail"), QStringLiteral("Does things for ") + id.left(60)},
        {QStringLiteral("symbol"), QStringLiteral("globe")},
        {QStringLiteral("tint"), QStringLiteral("green")},
        {QStringLiteral("url"), url},
    };
}

inline QByteArray feedBytes(const QJsonArray& apps, int schema = 1) {
    return QJsonDocument(QJsonObject{{QStringLiteral("schema"), schema}, {QStringLiteral("apps"), apps}})
        .toJson(QJsonDocument::Compact);
}

// Ids count up from zero: feedOf(3) holds app0, app1 and app2.
inline QByteArray feedOf(int count, const QString& prefix = QStringLiteral("app")) {
    QJsonArray apps;
    for (int i = 0; i < count; ++i) apps.append(appObject(prefix + QString::number(i)));
    return feedBytes(apps);
}

// Leaves bundleId and localized unset, and unlike appObject puts the whole id in the name.
inline tolvane::moreapps::MoreAppsEntry entry(const QString& id, const QString& url) {
    tolvane::moreapps::MoreAppsEntry e;
    e.id = id;
    e.name = QStringLiteral("App ") + id;
    e.detail = QStringLiteral("Does things");
    e.symbol = QStringLiteral("globe");
    e.tint = QStringLiteral("green");
    e.url = url;
    return e;
}

}  // namespace applisttest
