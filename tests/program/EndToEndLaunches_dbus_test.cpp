#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QSysInfo>
#include <QtTest>

#include <cmath>
#include <csignal>

#include <unistd.h>

#include "app/QtSettingsStore.h"
#include "platform/instance/SingleInstance.h"
#include "platform/mpris/MprisService.h"
#include "support/ProgramLaunch.h"

using namespace tolvane;
using testpeers::programAnswers;
using testpeers::ProgramLaunch;

namespace {

double announcedVolume() {
    QDBusMessage call = QDBusMessage::createMethodCall(MprisService::serviceName, MprisService::objectPath,
                                                       "org.freedesktop.DBus.Properties", "Get");
    call.setArguments({"org.mpris.MediaPlayer2.Player", "Volume"});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.arguments().isEmpty() ? -1
                                       : reply.arguments().front().value<QDBusVariant>().variant().toDouble();
}

// Ends the program as the desktop does at log-out and waits for it to be gone.
bool end(QProcess& program) {
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    return program.waitForFinished(20000) && program.exitStatus() == QProcess::NormalExit &&
           program.exitCode() == 0;
}

// A process number that no process has any longer.
qint64 goneProcess() {
    QProcess gone;
    gone.start("true", QStringList());
    if (!gone.waitForStarted()) return 0;
    const qint64 pid = gone.processId();
    return gone.waitForFinished() ? pid : 0;
}

}  // namespace

class EndToEndLaunchesTest : public QObject {
    Q_OBJECT

private slots:
    // The settings the user chose survive every start and end of the program, with the update
    // layer running in the same process.
    void theUsersSettingsOutliveThreeLaunches() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        ProgramLaunch launch;
        {
            QtSettingsStore chosen(launch.settingsPath());
            chosen.setValue("theme", std::string("ocean"));
            chosen.setValue("volume", 0.35);
            chosen.setValue("menuBarIcon", false);
            chosen.sync();
        }
        for (int run = 1; run <= 3; ++run) {
            QProcess& program = launch.start();
            QVERIFY(program.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(programAnswers(), 20000);
            // The stored amplitude shows on the mixer's scale; the player's volume is a float.
            QVERIFY(qAbs(announcedVolume() - std::cbrt(0.35)) < 1e-6);
            QVERIFY2(end(program), qPrintable(QStringLiteral("run %1").arg(run)));

            QtSettingsStore kept(launch.settingsPath());
            QVERIFY2(kept.value("theme") == SettingValue(std::string("ocean")),
                     qPrintable(QString::number(run)));
            const auto volume = kept.value("volume");
            QVERIFY2(volume && std::holds_alternative<double>(*volume) &&
                         qAbs(std::get<double>(*volume) - 0.35) < 1e-6,
                     qPrintable(QString::number(run)));
            QVERIFY2(kept.value("menuBarIcon") == SettingValue(false), qPrintable(QString::number(run)));
            QCOMPARE(QDir(launch.dir.path() + "/config/Tolvane").entryList({"*.unreadable-*"}, QDir::Files),
                     QStringList());
        }
    }

    // After an update the new program starts while the old one still ends: the new one waits for
    // the old one's lock instead of handing over to a process that is going away.
    void aSuccessorWaitsForThePredecessorsLock_data() {
        QTest::addColumn<bool>("successor");
        QTest::newRow("started by the update") << true;
        QTest::newRow("started by the user") << false;
    }

    void aSuccessorWaitsForThePredecessorsLock() {
        QFETCH(bool, successor);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        ProgramLaunch launch;
        auto predecessor = std::make_unique<SingleInstance>(launch.dataFolder() + "/tolvane.lock");
        QVERIFY(predecessor->claim());

        QProcessEnvironment environment = launch.env;
        if (successor) environment.insert(SingleInstance::successorVariable, "1");
        QProcess& program = launch.start(environment);
        QVERIFY(program.waitForStarted());
        if (!successor) {
            // Another launch by the user hands over to the running program and ends.
            QVERIFY(program.waitForFinished(20000));
            QCOMPARE(program.exitCode(), 0);
            return;
        }
        // The old process holds the lock for two more seconds.
        QVERIFY(!program.waitForFinished(2000));
        QVERIFY(!programAnswers());
        predecessor.reset();
        QTRY_VERIFY_WITH_TIMEOUT(programAnswers(), 20000);
        // Its media controls answer from its event loop, so its start is over.
        QTRY_VERIFY_WITH_TIMEOUT(announcedVolume() >= 0, 20000);
        QCOMPARE(program.state(), QProcess::Running);
        QVERIFY(end(program));
    }

    // A data folder the user cannot write, holding a lock file that another user's process left
    // behind: the lock can be neither taken over nor made anew, and the session bus decides who
    // runs. Permissions do not stop root, so each launch sees the folder through a read-only mount.
    void aStaleLockInAReadOnlyFolderLetsTheSessionBusDecide() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QProcess namespaces;
        namespaces.start("unshare", {"-m", "--propagation", "private", "true"});
        if (!namespaces.waitForFinished(10000) || namespaces.exitStatus() != QProcess::NormalExit ||
            namespaces.exitCode() != 0)
            QSKIP(
                "This machine permits no mount namespace of the test's own (unshare -m), which the "
                "read-only data folder needs.");
        ProgramLaunch launch;
        QVERIFY(QDir().mkpath(launch.dataFolder()));
        const QString lockPath = launch.dataFolder() + "/tolvane.lock";
        const qint64 gone = goneProcess();
        QVERIFY(gone > 0);
        const QByteArray lock =
            QByteArray::number(gone) + "\ntolvane\n" + QSysInfo::machineHostName().toUtf8() + "\n";
        {
            QFile file(lockPath);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(lock) == lock.size());
        }
        QCOMPARE(::chown(QFile::encodeName(lockPath).constData(), 65534, 65534), 0);
        // sh -c SCRIPT FOLDER PROGRAM
        const QStringList readOnly{"-m",
                                   "--propagation",
                                   "private",
                                   "sh",
                                   "-c",
                                   R"(mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$1")",
                                   launch.dataFolder(),
                                   TOLVANE_BINARY};

        QProcess& first = launch.start(launch.env, "unshare", readOnly);
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(programAnswers(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(announcedVolume() >= 0, 20000);
        // A later launch hands over to the first and ends.
        QProcess& second = launch.start(launch.env, "unshare", readOnly);
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(programAnswers());
        // Neither launch could change the folder: the stale lock is there as it was.
        QFile kept(lockPath);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), lock);
        QVERIFY(end(first));
    }
};

QTEST_GUILESS_MAIN(EndToEndLaunchesTest)
#include "EndToEndLaunches_dbus_test.moc"
