/*
 * Exercises a settings store backed by a file on disk, each time in a temporary folder of its own.
 * Values are written through one store object and read back through a second one on the same path,
 * so what is checked has passed through the file and not just memory. Two further cases plant
 * plain text at that path first and check how the store treats contents it does not accept.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <utility>

#include "app/QtSettingsStore.h"

using namespace tolvane;

class QtSettingsStoreTest : public QObject {
    Q_OBJECT

private slots:
    void valuesKeepTheirTypeAcrossReopening() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tolvane.conf");
        {
            // The block ends this store's life before the path is opened again, so the two objects
            // never overlap.
            QtSettingsStore store(path);
            store.setValue("hideExplicitStations", false);
            // The braces fix the type as int64_t, and the comparison after reopening expects that
            // type back.
            store.setValue("settingsTab", int64_t{2});
            store.setValue("volume", 0.35);
            store.setValue("theme", std::string("dark"));
            store.setValue("gone", true);
            store.remove("gone");
            store.sync();
        }
        QtSettingsStore store(path);
        QVERIFY(store.value("hideExplicitStations") == SettingValue(false));
        QVERIFY(store.value("settingsTab") == SettingValue(int64_t{2}));
        QVERIFY(store.value("volume") == SettingValue(0.35));
        QVERIFY(store.value("theme") == SettingValue(std::string("dark")));
        QVERIFY(!store.value("gone"));
        QVERIFY(!store.value("never"));
    }

    void unreadableFileGivesNoValues() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tolvane.conf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nvolume=0.5\n");
        // Closing flushes QFile's buffer, so the store finds the complete text on disk.
        file.close();
        QtSettingsStore store(path);
        QVERIFY(!store.value("volume"));
    }

    // The settings that could not be read stay on disk for the user; the store starts afresh beside them.
    void anUnreadableFileIsSetAsideNotOverwritten() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tolvane.conf");
        const QByteArray unreadable = "[General]\ntheme=ocean\nvolume=0.5\n";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(unreadable);
        file.close();
        {
            QtSettingsStore store(path);
            QVERIFY(!store.value("theme"));
            store.setValue("theme", std::string("forest"));
            store.sync();
        }
        const QStringList aside = QDir(dir.path()).entryList({"Tolvane.unreadable-*.conf"}, QDir::Files);
        // QCOMPARE returns from the test on a mismatch, so first() below is not reached with an
        // empty list.
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), unreadable);
        QtSettingsStore reopened(path);
        QVERIFY(reopened.value("theme") == SettingValue(std::string("forest")));
        // Still one copy: the file the store wrote itself is readable, so reopening it sets
        // nothing more aside.
        QCOMPARE(QDir(dir.path()).entryList({"Tolvane.unreadable-*.conf"}, QDir::Files).size(), 1);
    }
};

QTEST_GUILESS_MAIN(QtSettingsStoreTest)
#include "QtSettingsStore_test.moc"
