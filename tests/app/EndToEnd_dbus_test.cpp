/*
 * Runs the built program as a process of its own and follows it from start to end: a library file
 * is prepared, a first launch takes the bus name, a second launch ends by itself with code 0, and
 * a signal then ends the first. The test watches from outside, by the session bus, the exit codes
 * and the files in the data folder. Launch supplies folders and environment and must outlive the
 * processes, since its temporary folder is removed with it.
 */
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "kit/library/LibraryStore.h"
#include "tests/support/TestStation.h"

using namespace tolvane;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    // A file that cannot be opened gives an empty string here, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The real program in folders of its own, on the test's private session bus.
struct Launch {
    QTemporaryDir dir;
    // Begins as a copy of the test's own environment, so that what the test was given, such as the
    // address of its session bus, reaches the program too.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    Launch() {
        for (const char* name : {"data", "cache", "config", "run"}) QDir(dir.path()).mkpath(name);
        // The runtime folder must be open to its owner alone, as desktop libraries may refuse one
        // with wider rights.
        QFile::setPermissions(dir.path() + "/run",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("XDG_DATA_HOME", dir.path() + "/data");
        env.insert("XDG_CACHE_HOME", dir.path() + "/cache");
        env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", dir.path() + "/run");
        // The offscreen platform draws into memory, so the program needs no display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("GST_REGISTRY_FORK", "no");
    }
    fs::path dataFolder() const { return fs::path(dir.path().toStdString()) / "data" / "Tolvane"; }
    std::unique_ptr<QProcess> start() const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        // The program's error output goes straight to the test's log, where a failed start can be
        // read.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Does not wait for the start; callers do that. A QProcess kills its program when
        // destroyed, so a check that fails half-way leaves no launch running.
        process->start(TOLVANE_BINARY, {});
        return process;
    }
};

// True once a process on the bus owns the program's name, which the test takes as the sign that
// the first launch is up.
bool serviceUp() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.tolvane.Tolvane").value();
}

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void theLibraryIsWrittenWhenTheProgramIsEndedAndASecondLaunchHandsOver_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("staleLock");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        // Here a lock file already lies in the data folder, and the first launch has to get past
        // it.
        QTest::newRow("SIGTERM, lock of a process that is gone") << int(SIGTERM) << true;
    }
    void theLibraryIsWrittenWhenTheProgramIsEndedAndASecondLaunchHandsOver() {
        QFETCH(int, signal);
        QFETCH(bool, staleLock);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        Launch launch;
        const fs::path libraryPath = launch.dataFolder() / "library.json";
        Library library;
        library.hidden.insert("hidden-station");
        library.favorites.push_back(Favorite{testStation({.id = "fav",
                                                          .name = "Favourite FM",
                                                          .url = "https://stream.example/fav",
                                                          .lastCheckOK = true}),
                                             std::nullopt,
                                             {}});
        QVERIFY(!LibraryStore(libraryPath.string()).save(library));
        // Kept as the exact bytes that the program's own write of this library is compared with at
        // the end.
        const std::string written = readFile(libraryPath);
        // Trailing blank space keeps the file valid but tells a fresh write apart.
        std::ofstream(libraryPath, std::ios::app) << "\n   \n";
        if (staleLock) {
            QProcess gone;
            gone.start("true", {});
            QVERIFY(gone.waitForFinished());
            // processId gives 0 when its process is no longer running, and then 999999 is written
            // instead.
            const qint64 deadPID = gone.processId() ? gone.processId() : 999999;
            // Three lines, as at the start of a QLockFile's file: process number, program name and
            // this machine's host name.
            std::ofstream(launch.dataFolder() / "tolvane.lock")
                << deadPID << "\ntolvane\n"
                << QSysInfo::machineHostName().toStdString() << "\n";
        }

        auto first = launch.start();
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(serviceUp(), 20000);

        // Started only now that the first owns the name; earlier, the two would race for it.
        auto second = launch.start();
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        // The added blank lines are still there, so the rewrite found below must have come after
        // the signal.
        QVERIFY(readFile(libraryPath) != written);  // nothing wrote it yet

        ::kill(static_cast<pid_t>(first->processId()), signal);
        QVERIFY(first->waitForFinished(20000));
        // A process that dies of the signal itself counts as CrashExit, so NormalExit with code 0
        // shows that the program caught it and shut down in order.
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 0);
        // Equal bytes mean that the blank lines are gone: the file was written anew, with the same
        // content.
        QCOMPARE(readFile(libraryPath), written);
        QCOMPARE(LibraryStore(libraryPath.string()).load(), library);
        QVERIFY(!fs::exists(launch.dataFolder() / "tolvane.lock"));
    }
};

QTEST_GUILESS_MAIN(EndToEndTest)
#include "EndToEnd_dbus_test.moc"
