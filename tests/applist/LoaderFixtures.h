/*
 * Lets loader tests run without a network. A test registers routes on FakeTransport, hands its
 * function() to a loader, then reads back what was sent. ListHarness ties such a transport to a
 * temporary cache folder and a settable package copy, and the file helpers let tests plant or
 * inspect files.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "FeedFixtures.h"
#include "applist/MoreAppsLoader.h"

namespace applisttest {

using tolvane::HTTPRequest;
using tolvane::HTTPResponse;
using tolvane::moreapps::MoreAppsLoader;

inline const QUrl firstURL = QUrl(QStringLiteral("https://maker.example/mac/more-apps-2.json"));
inline const QUrl secondURL = QUrl(QStringLiteral("https://maker.example/mac/more-apps.json"));

// Answers by address from a table; records every request.
struct FakeTransport {
    std::map<std::string, std::function<HTTPResponse(const HTTPRequest&)>> routes;
    std::vector<HTTPRequest> requests;
    std::mutex mutex;

    // The returned function keeps a pointer to this object, which must therefore outlive any
    // loader holding it.
    MoreAppsLoader::Transport function() {
        return [this](const HTTPRequest& request) {
            std::function<HTTPResponse(const HTTPRequest&)> route;
            {
                std::lock_guard lock(mutex);
                requests.push_back(request);
                const auto it = routes.find(request.url);
                if (it == routes.end())
                    throw tolvane::TransportError(tolvane::TransportError::Kind::connection, "no route");
                // Copied so that the route runs after the lock is gone: a route that blocks
                // doesn't stop sent() from being called meanwhile.
                route = it->second;
            }
            return route(request);
        };
    }

    // The key is the fully encoded address and must equal the request's text exactly. Takes no
    // lock, so register routes before a request can be under way.
    void answer(const QUrl& url, std::function<HTTPResponse(const HTTPRequest&)> route) {
        routes[url.toString(QUrl::FullyEncoded).toStdString()] = std::move(route);
    }
    void answer(const QUrl& url, long status, QByteArray body = {},
                std::vector<std::pair<std::string, std::string>> headers = {}) {
        answer(url, [status, body, headers](const HTTPRequest&) {
            HTTPResponse response;
            response.status = status;
            response.body = body.toStdString();
            response.headers = headers;
            return response;
        });
    }

    std::vector<HTTPRequest> sent() {
        std::lock_guard lock(mutex);
        return requests;
    }
};

// A loader over one address, a private cache folder, a package copy the test sets and a fake
// transport: what the list and view tests make their lists from.
struct ListHarness {
    QTemporaryDir folder;
    FakeTransport fake;
    std::optional<QByteArray> bundled;

    // Both the package copy and the transport are reached through this harness, so it must outlive
    // the loader. `bundled` is read when the loader asks, not when it is made.
    MoreAppsLoader loader() {
        return {{{firstURL, 200}},
                folder.path(),
                [this] { return bundled; },
                [] { return MoreAppsLoader::Clock::now(); },
                fake.function()};
    }
};

// Matches the name case-sensitively and returns the first hit. The pointer is into the request, so
// keep that request alive while using it.
inline const std::string* headerOf(const HTTPRequest& request, const std::string& name) {
    for (const auto& [field, value] : request.headers)
        if (field == name) return &value;
    return nullptr;
}

// A file that can't be opened gives the same empty result as an empty file.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first and replaces any earlier content.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

}  // namespace applisttest
