#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kit/directory/CatalogStore.h"
#include "kit/library/LibraryStore.h"
#include "tests/support/TestStation.h"

namespace testpeers {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The real program in folders of its own, on the test's private session bus, kept off the
// internet: its catalog is fresh, so it does not refresh at start, and the directory server it
// would ask is on loopback.
struct ProgramLaunch {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    ProgramLaunch() {
        for (const char* name : {"data", "cache", "config", "run"}) QDir(dir.path()).mkpath(name);
        QFile::setPermissions(dir.path() + "/run",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("XDG_DATA_HOME", dir.path() + "/data");
        env.insert("XDG_CACHE_HOME", dir.path() + "/cache");
        env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", dir.path() + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("GST_REGISTRY_FORK", "no");
        env.insert("TOLVANE_DIRECTORY", "127.0.0.1");
        const std::filesystem::path catalog =
            std::filesystem::path(dir.path().toStdString()) / "cache" / "Tolvane" / "catalog.json";
        std::vector<tolvane::Station> stations{tolvane::testStation(
            {.id = "one", .name = "One FM", .url = "https://stream.example/one", .lastCheckOK = true})};
        if (tolvane::CatalogStore(catalog.string(), std::nullopt)
                .save(tolvane::Catalog(std::move(stations), tolvane::now(),
                                       tolvane::Catalog::Source::directory)))
            dir.remove();
    }

    QString dataFolder() const { return dir.path() + "/data/Tolvane"; }
    QString settingsPath() const { return dir.path() + "/config/Tolvane/Tolvane.conf"; }
    std::filesystem::path libraryPath() const {
        return std::filesystem::path(dataFolder().toStdString()) / "library.json";
    }

    // Trailing blank space keeps a library file valid but tells a fresh write apart.
    static constexpr const char* blankTail = "\n   \n";

    // Writes `library`, followed by the blank tail, and a catalog fetched just now that lists its
    // favourites in place of the launch's own. Returns what the library store wrote; empty when it
    // could not be written.
    std::string prepare(const tolvane::Library& library) const {
        if (tolvane::LibraryStore(libraryPath().string()).save(library)) return {};
        std::vector<tolvane::Station> stations;
        for (const tolvane::Favorite& favorite : library.favorites) stations.push_back(favorite.station);
        const std::filesystem::path catalog =
            std::filesystem::path(dir.path().toStdString()) / "cache" / "Tolvane" / "catalog.json";
        if (tolvane::CatalogStore(catalog.string(), std::nullopt)
                .save(tolvane::Catalog(std::move(stations), tolvane::now(),
                                       tolvane::Catalog::Source::directory)))
            return {};
        std::string written = readFile(libraryPath());
        std::ofstream(libraryPath(), std::ios::app) << blankTail;
        return written;
    }

    // The process stays the launch's: one a failed test leaves running is killed with it.
    QProcess& start(const QProcessEnvironment& environment) { return start(environment, TOLVANE_BINARY, {}); }
    // The program started through a wrapper that ends by running it in its own place (exec), so
    // that the process is the program's.
    QProcess& start(const QProcessEnvironment& environment, const QString& wrapper,
                    const QStringList& arguments) {
        auto& process = started.emplace_back(std::make_unique<QProcess>());
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(wrapper, arguments);
        return *process;
    }
    QProcess& start() { return start(env); }

    ~ProgramLaunch() {
        for (auto& process : started) {
            if (process->state() == QProcess::NotRunning) continue;
            process->kill();
            process->waitForFinished();
        }
    }

    std::vector<std::unique_ptr<QProcess>> started;
};

// Whether a program of ours answers on the test's session bus.
inline bool programAnswers() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.tolvane.Tolvane").value();
}

}  // namespace testpeers
