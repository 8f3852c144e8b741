#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "platform/instance/SingleInstance.h"

using namespace tolvane;

namespace {

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray lockOf(qint64 pid, const QByteArray& program, const QByteArray& host) {
    return QByteArray::number(pid) + '\n' + program + '\n' + host + '\n';
}

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QProcess namesake_;  // a running process whose program is called "tolvane"
    qint64 gonePid_ = 0;

private slots:
    void initTestCase() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(dir_.isValid());
        const QString program = dir_.filePath("tolvane");
        QVERIFY(QFile::copy("/bin/sleep", program));
        namesake_.start(program, {"600"});
        QVERIFY(namesake_.waitForStarted());
        QProcess gone;
        gone.start("true", QStringList());
        QVERIFY(gone.waitForStarted());
        gonePid_ = gone.processId();
        QVERIFY(gone.waitForFinished());
        QVERIFY(gonePid_ > 0);
    }

    void cleanupTestCase() {
        namesake_.kill();
        namesake_.waitForFinished();
    }

    void cleanup() { qunsetenv("XDG_ACTIVATION_TOKEN"); }

    // A user must always be able to start the program: a lock file that no running process holds
    // is taken over, whatever it says.
    void aLockThatNoProcessHoldsIsTakenOver_data() {
        QTest::addColumn<QByteArray>("lock");
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("garbage") << QByteArray("\x00\xff not a lock\n\n", 15);
        QTest::newRow("a process that is gone") << lockOf(gonePid_, "tolvane", host);
        QTest::newRow("another machine's, from a backup")
            << lockOf(namesake_.processId(), "tolvane", "elsewhere.example");
        // Another user's program of that name, or our own name on a reused number.
        QTest::newRow("a running process that does not hold it")
            << lockOf(namesake_.processId(), "tolvane", host);
    }
    void aLockThatNoProcessHoldsIsTakenOver() {
        QFETCH(QByteArray, lock);
        QTemporaryDir data;
        const QString path = data.filePath("tolvane.lock");
        QVERIFY(write(path, lock));
        bool raised = false;
        {
            SingleInstance instance(path);
            QVERIFY(instance.claim());
            QVERIFY(instance.listen([&](const QString&) { raised = true; }));
            // The file is this process's now, and a later launch hands over to it.
            QCOMPARE(SingleInstance::heldByProcess(path), std::optional(true));
            SingleInstance later(path);
            QVERIFY(!later.claim());
            QVERIFY(raised);
        }
        QVERIFY(!QFile::exists(path));
    }

    // The running program comes forward with the later launch's activation token, without which a
    // Wayland compositor keeps it behind.
    void aLaterLaunchBringsTheFirstForwardWithItsToken() {
        QTemporaryDir data;
        const QString path = data.filePath("tolvane.lock");
        SingleInstance first(path);
        QVERIFY(first.claim());
        QStringList tokens;
        QVERIFY(first.listen([&](const QString& token) { tokens << token; }));

        qputenv("XDG_ACTIVATION_TOKEN", "launcher-token-42");
        SingleInstance later(path);
        QVERIFY(!later.claim());
        qunsetenv("XDG_ACTIVATION_TOKEN");
        qputenv("DESKTOP_STARTUP_ID", "x11-startup-7");
        SingleInstance third(path);
        QVERIFY(!third.claim());
        qunsetenv("DESKTOP_STARTUP_ID");
        SingleInstance fourth(path);
        QVERIFY(!fourth.claim());
        QCOMPARE(tokens, QStringList({"launcher-token-42", "x11-startup-7", ""}));
    }

    // A lock held by a running process stays its own even when it does not answer (in another
    // session of the user's, or still starting).
    void aHeldLockIsNotTakenOver() {
        QTemporaryDir data;
        const QString path = data.filePath("tolvane.lock");
        QLockFile holder(path);
        QVERIFY(holder.tryLock(0));
        SingleInstance later(path);
        QVERIFY(!later.claim());
        QVERIFY(holder.isLocked());
        QCOMPARE(SingleInstance::heldByProcess(path), std::optional(true));
    }

    // Where no lock file can be made, a second launch still finds the first instead of running
    // beside it.
    void withoutALockFileTheSessionBusDecides() {
        QTemporaryDir data;
        const QString notAFolder = data.filePath("data");
        QVERIFY(write(notAFolder, "a file where the data folder should be"));
        const QString path = notAFolder + "/tolvane.lock";
        int raised = 0;
        {
            SingleInstance first(path);
            QVERIFY(first.claim());
            QVERIFY(first.listen([&](const QString&) { ++raised; }));
            SingleInstance later(path);
            QVERIFY(!later.claim());
            QCOMPARE(raised, 1);
        }
        QVERIFY(!QDBusConnection::sessionBus()
                     .interface()
                     ->isServiceRegistered(SingleInstance::serviceName)
                     .value());
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstance_dbus_test.moc"
