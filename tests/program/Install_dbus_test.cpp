// The program installed for daily use: "cmake --install" into a prefix of its own puts the program,
// its resources, its desktop entry and its icons there, and the installed program, started from
// there on a virtual display, shows the station snapshot. What it shows is read as a screen reader
// reads it, over AT-SPI on the test's private session bus.

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include "support/Accessibility.h"
#include "support/VirtualDisplay.h"

namespace {

std::unique_ptr<testpeers::VirtualDisplay> display;

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class InstallTest : public QObject {
    Q_OBJECT

    QTemporaryDir prefix_;

private slots:
    void initTestCase() {
        if (!display || !display->missing.isEmpty())
            QSKIP(qPrintable("cannot start " + (display ? display->missing : QStringLiteral("the display"))));
        QVERIFY(prefix_.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        install.start(TOLVANE_CMAKE_COMMAND, {"--install", TOLVANE_BUILD_DIR, "--prefix", prefix_.path()});
        QVERIFY(install.waitForFinished(300000));
        QCOMPARE(install.exitCode(), 0);
    }

    void theProgramItsResourcesItsEntryAndItsIconsAreInstalled() {
        for (const char* file :
             {"bin/tolvane", "share/tolvane/stations.json", "share/tolvane/blocklist.json",
              "share/tolvane/world-map.bin", "share/applications/tolvane.desktop",
              "share/icons/hicolor/scalable/apps/tolvane.svg", "share/icons/hicolor/48x48/apps/tolvane.png",
              "share/icons/hicolor/scalable/status/tolvane-radio.svg", "lib/tolvane/tolvane-curl.so",
              "lib/tolvane/tolvane-gst.so"})
            QVERIFY2(QFileInfo::exists(prefix_.filePath(file)), file);
        QVERIFY(QFileInfo(prefix_.filePath("bin/tolvane")).isExecutable());
        // The menu starts the installed program, whether or not its folder is on the session's PATH.
        const QStringList entry =
            readText(prefix_.filePath("share/applications/tolvane.desktop")).split('\n');
        QCOMPARE(entry.filter(QRegularExpression("^Exec=")),
                 QStringList({QStringLiteral("Exec=\"%1\"").arg(prefix_.filePath("bin/tolvane"))}));
        QVERIFY(entry.contains(QStringLiteral("Icon=tolvane")));
    }

    void theInstalledProgramShowsTheSnapshot() {
        QTemporaryDir home;
        for (const char* name : {"data", "cache", "config", "run"}) QDir(home.path()).mkpath(name);
        QFile::setPermissions(home.filePath("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.insert("GST_REGISTRY_FORK", "no");
        // Nothing answers there: the refresh of the snapshot fails and the snapshot stays.
        env.insert("TOLVANE_DIRECTORY", "127.0.0.1");
        env.remove("TOLVANE_RESOURCES");
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(prefix_.filePath("bin/tolvane"), {});
        QVERIFY(program.waitForStarted());

        QDeadlineTimer deadline(60000);
        const auto application = testpeers::atspi::waitForApplication(program, deadline);
        QVERIFY2(application, "the program never joined the accessibility bus");
        const auto table = testpeers::atspi::waitForTable(*application, {}, 5001, deadline);
        const int rows = table ? table->rows : -1;
        QVERIFY2(rows > 5000, qPrintable(QStringLiteral("its largest table lists %1 rows").arg(rows)));
        qInfo("the installed program's station table lists %d stations", rows);
        // Once its window is painted it loads the player's module from the prefix.
        const QString module = prefix_.filePath("lib/tolvane/tolvane-gst.so");
        const auto moduleLoaded = [&] {
            QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(module.toUtf8());
        };
        while (!moduleLoaded() && !deadline.hasExpired()) QTest::qWait(200);
        QVERIFY2(moduleLoaded(), qPrintable(module));
        QVERIFY(program.state() == QProcess::Running);

        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    }
};

// The display must exist before anything connects to it.
int main(int argc, char* argv[]) {
    display = std::make_unique<testpeers::VirtualDisplay>(QSize(1600, 1000));
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        InstallTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    display.reset();
    return result;
}

#include "Install_dbus_test.moc"
