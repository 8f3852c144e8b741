// The program installed for daily use: "cmake --install" into a prefix of its own puts the program,
// its resources, its desktop entry and its icons there, and the installed program, started from
// there on a virtual display, shows the station snapshot. What it shows is read as a screen reader
// reads it, over AT-SPI on the test's private session bus.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include "support/VirtualDisplay.h"

namespace {

std::unique_ptr<testpeers::VirtualDisplay> display;

// One object of an application's accessibility tree.
struct Node {
    QString service;
    QString path;
};

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

QDBusConnection accessibilityBus() {
    static const QDBusConnection bus = [] {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
            QDBus::Block, 10000);
        const QString address = reply.arguments().value(0).toString();
        return QDBusConnection::connectToBus(address, QStringLiteral("tolvane-test-a11y"));
    }();
    return bus;
}

QDBusMessage ask(const Node& node, const QString& interface, const QString& method,
                 const QVariantList& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    call.setArguments(args);
    return accessibilityBus().call(call, QDBus::Block, 2000);
}

QList<Node> children(const Node& node) {
    QList<Node> found;
    const QDBusMessage reply = ask(node, accessibleInterface, QStringLiteral("GetChildren"));
    if (reply.arguments().isEmpty()) return found;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        found.append({service, path.path()});
    }
    list.endArray();
    return found;
}

QVariant property(const Node& node, const QString& interface, const QString& name) {
    const QDBusMessage reply = ask(node, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("Get"), {interface, name});
    return reply.arguments().isEmpty() ? QVariant()
                                       : reply.arguments().first().value<QDBusVariant>().variant();
}

// The accessibility root of the application that process `pid` runs, if it has joined.
std::optional<Node> applicationOf(qint64 pid) {
    if (!accessibilityBus().isConnected()) return std::nullopt;
    for (const Node& app : children({QStringLiteral("org.a11y.atspi.Registry"),
                                     QStringLiteral("/org/a11y/atspi/accessible/root")})) {
        if (accessibilityBus().interface()->servicePid(app.service).value() == pid) return app;
    }
    return std::nullopt;
}

// The most rows any table of the application shows; tables' cells are not walked. A walk that
// takes longer than a few seconds ends with what it found.
int mostTableRows(const Node& application) {
    int most = -1;
    QList<Node> pending{application};
    QDeadlineTimer deadline(10000);
    for (int visited = 0; !pending.isEmpty() && visited < 5000 && !deadline.hasExpired(); ++visited) {
        const Node node = pending.takeFirst();
        const QDBusMessage reply = ask(node, accessibleInterface, QStringLiteral("GetInterfaces"));
        const QStringList interfaces = reply.arguments().value(0).toStringList();
        if (interfaces.contains(QStringLiteral("org.a11y.atspi.Table"))) {
            most = std::max(most, property(node, QStringLiteral("org.a11y.atspi.Table"), "NRows").toInt());
            continue;
        }
        pending.append(children(node));
    }
    return most;
}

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

        // A walk of the tree takes a while: the deadline counts it, as QTRY would not.
        QDeadlineTimer deadline(60000);
        std::optional<Node> application;
        while (!(application = applicationOf(program.processId())) && !deadline.hasExpired())
            QTest::qWait(200);
        QVERIFY2(application, "the program never joined the accessibility bus");
        int rows = -1;
        while ((rows = mostTableRows(*application)) <= 5000 && !deadline.hasExpired()) QTest::qWait(500);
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
