/*
 * Runs the real program as a child process and drives it from outside, through the media controls
 * it offers on the session bus and through signals. The tests follow one path: prepare a library
 * file, start the program, poll until it answers on the bus, act through callPlayer, end it with a
 * signal, then read the library back from disk. Stations and playlists come from loopback peers,
 * and sound goes to a server that the tests share. The bus name is fixed, so a test has to see its
 * program end before the next one starts, or the old one would answer for it.
 */
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "LoopbackServer.h"
#include "kit/directory/CatalogStore.h"
#include "kit/library/LibraryStore.h"
#include "platform/mpris/MprisService.h"
#include "support/OutputRecorder.h"
#include "support/Peers.h"
#include "support/SoundServer.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/TestStation.h"

using namespace tolvane;
namespace fs = std::filesystem;
using testpeers::OutputRecorder;
using Clock = std::chrono::steady_clock;

namespace {

// Blocks for up to five seconds and returns the reply as it is. A failure or timeout comes back as
// an error message, not an exception, so callers that care compare the type with ReplyMessage.
QDBusMessage callPlayer(const QString& interface, const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(MprisService::serviceName, MprisService::objectPath,
                                                       interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

// What the program's media controls show: the playback status and the title.
QStringList nowPlaying() {
    // Get wraps its result in a D-Bus variant, which is why the value is unwrapped twice. A failed
    // call gives an invalid QVariant, which turns into an empty string below, so a polling caller
    // simply tries again.
    const auto property = [](const QString& name) {
        const QDBusMessage reply =
            callPlayer("org.freedesktop.DBus.Properties", "Get", {"org.mpris.MediaPlayer2.Player", name});
        return reply.arguments().isEmpty() ? QVariant()
                                           : reply.arguments().front().value<QDBusVariant>().variant();
    };
    // A map nested in a variant arrives still marshalled as a QDBusArgument, and the cast turns it
    // into a QVariantMap. Without a reply the map is empty, and so is the title.
    const QVariantMap metadata = qdbus_cast<QVariantMap>(property("Metadata").value<QDBusArgument>());
    // Status and title come from two separate calls and may straddle a change, so tests that
    // expect both poll until the pair matches.
    return {property("PlaybackStatus").toString(), metadata.value("xesam:title").toString()};
}

// A library whose one favourite, "Favourite FM", streams from `url`.
Library withFavourite(const std::string& url) {
    // The id "fav" matters beyond this function: the tests look for it in the recents and use it
    // as the key of the failure count.
    Library library;
    library.favorites.push_back(
        Favorite{testStation({.id = "fav", .name = "Favourite FM", .url = url, .lastCheckOK = true}),
                 std::nullopt,
                 {}});
    return library;
}

// Whether the program answers the desktop's media controls within `ms` with that status.
bool answersWithin(int ms, const QString& status) {
    // Asks once, without retrying, and takes its time limit from the caller, where callPlayer
    // would wait its fixed five seconds. An error reply, a timeout and a different status all give
    // false.
    QDBusMessage call = QDBusMessage::createMethodCall(MprisService::serviceName, MprisService::objectPath,
                                                       "org.freedesktop.DBus.Properties", "Get");
    call.setArguments({"org.mpris.MediaPlayer2.Player", "PlaybackStatus"});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, ms);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().front().value<QDBusVariant>().variant().toString() == status;
}

// A live MP3 station on loopback that announces a title.
bool startStation(testpeers::PythonPeer& station) {
    // The title block holds quotes, spaces and a semicolon, so it is handed to the peer as hex
    // digits.
    return station.start({"icy", testpeers::dataFile("tone.mp3"), "4096",
                          QString::fromLatin1(QByteArray("StreamTitle='Test Artist - Song 1';").toHex())});
}

}  // namespace

// The sound server lives as long as the test object and is shared by its tests, so a test that
// changes its state has to restore it before returning.
class EndToEndTest : public QObject {
    Q_OBJECT

    // The program plays into a sound server of the test's own, as on a desktop.
    testpeers::SoundServer sound_;

private slots:
    // If the sound server does not start, Qt Test runs none of the tests, so they can rely on it.
    void initTestCase() { QVERIFY(sound_.start()); }

    void theLibraryIsWrittenWhenTheProgramIsEndedAndASecondLaunchHandsOver_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("staleLock");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("SIGQUIT") << int(SIGQUIT) << false;
        QTest::newRow("SIGTERM, lock of a process that is gone") << int(SIGTERM) << true;
    }
    void theLibraryIsWrittenWhenTheProgramIsEndedAndASecondLaunchHandsOver() {
        QFETCH(int, signal);
        QFETCH(bool, staleLock);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        testpeers::ProgramLaunch launch;
        const fs::path libraryPath = launch.libraryPath();
        Library library;
        library.hidden.insert("hidden-station");
        library.favorites.push_back(Favorite{testStation({.id = "fav",
                                                          .name = "Favourite FM",
                                                          .url = "https://stream.example/fav",
                                                          .lastCheckOK = true}),
                                             std::nullopt,
                                             {}});
        // The text is what the program is expected to write at its end. The file itself starts out
        // as this text plus ProgramLaunch::blankTail, so it loads as the same library but differs
        // in bytes, which shows whether the program has rewritten it.
        const std::string written = launch.prepare(library);
        QVERIFY(!written.empty());
        if (staleLock) {
            QProcess gone;
            gone.start("true", {});
            QVERIFY(gone.waitForFinished());
            const qint64 deadPID = gone.processId() ? gone.processId() : 999999;
            // The lock has three lines: process number, program name and host name. The host is
            // this machine's, so the host line gives no reason to dismiss the lock. The temporary
            // stream closes at the end of the statement, so the file is complete before the
            // program starts.
            std::ofstream(fs::path(launch.dataFolder().toStdString()) / "tolvane.lock")
                << deadPID << "\ntolvane\n"
                << QSysInfo::machineHostName().toStdString() << "\n";
        }

        QProcess& first = launch.start();
        QVERIFY(first.waitForStarted());
        // The second launch has to wait for this. Started earlier, it would race the first for the
        // lock, and either could end up as the one that stays.
        QTRY_VERIFY_WITH_TIMEOUT(testpeers::programAnswers(), 20000);

        QProcess& second = launch.start();
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(testpeers::readFile(libraryPath) != written);  // nothing wrote it yet

        ::kill(static_cast<pid_t>(first.processId()), signal);
        QVERIFY(first.waitForFinished(20000));
        // QProcess reports a process killed by a signal's default action as CrashExit, so
        // NormalExit with status 0 shows that the program caught the signal and shut down in
        // order.
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        // Equal bytes mean that the blank tail is gone, so the file was written anew. Loading it
        // as well checks that the store reads back the same favourite and hidden station.
        QCOMPARE(testpeers::readFile(libraryPath), written);
        QCOMPARE(LibraryStore(libraryPath.string()).load(), library);
        QVERIFY(!fs::exists(fs::path(launch.dataFolder().toStdString()) / "tolvane.lock"));
    }

    // A lock file that no running process holds never keeps the program from starting: here one
    // that is garbage, and one of another machine (a home restored from a backup carries it).
    void aLockThatNoProcessHoldsDoesNotKeepTheProgramFromStarting_data() {
        QTest::addColumn<QByteArray>("lock");
        QTest::newRow("garbage") << QByteArray("\x01\x02 junk\n");
        // The process number is the test's own and thus alive here, so a check of the number alone
        // would take the lock for held. Only the host name in the third line tells that it belongs
        // elsewhere.
        QTest::newRow("another machine's")
            << (QByteArray::number(QCoreApplication::applicationPid()) + "\ntolvane\nelsewhere.example\n");
    }
    void aLockThatNoProcessHoldsDoesNotKeepTheProgramFromStarting() {
        QFETCH(QByteArray, lock);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        testpeers::ProgramLaunch launch;
        Library library;
        library.favorites.push_back(Favorite{
            testStation({.id = "fav", .name = "Favourite FM", .lastCheckOK = true}), std::nullopt, {}});
        QVERIFY(!launch.prepare(library).empty());
        std::ofstream(fs::path(launch.dataFolder().toStdString()) / "tolvane.lock") << lock.toStdString();

        QProcess& first = launch.start();
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(testpeers::programAnswers(), 20000);
        // A hand-over by the second launch shows that the first did more than ignore the foreign
        // lock: it is again the one instance that later launches find.
        QProcess& second = launch.start();
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(!fs::exists(fs::path(launch.dataFolder().toStdString()) / "tolvane.lock"));
    }

    // A favourite whose address is a playlist plays again after a stop, from the desktop's Play:
    // its playlist is read again each time, and nothing counts against it.
    void aPlaylistFavouritePlaysAgainAfterStop_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("playlist");  // %1: the stream's address
        QTest::newRow("pls") << "/list.pls"
                             << "[playlist]\nFile1=%1\nNumberOfEntries=1\n";
        QTest::newRow("m3u") << "/list.m3u"
                             << "#EXTM3U\n#EXTINF:-1,Test\n%1\n";
    }
    void aPlaylistFavouritePlaysAgainAfterStop() {
        QFETCH(QString, path);
        QFETCH(QString, playlist);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        testpeers::PythonPeer station;
        QVERIFY(startStation(station));
        testing::LoopbackServer lists(testing::LoopbackServer::Scheme::http);
        const std::string body = playlist.arg(station.url(QStringLiteral("/live"))).toStdString();
        // The body is captured by copy because it is declared after the server and so destroyed
        // before it, while the handler lives as long as the server.
        lists.routes().Get(path.toStdString(), [body](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "audio/x-scpls");
        });
        lists.start();
        testpeers::ProgramLaunch launch;
        QVERIFY(!launch.prepare(withFavourite(lists.url(path.toStdString()))).empty());
        OutputRecorder output;
        // Recording starts before the program does, so the first round's sound cannot be missed.
        QVERIFY(output.start());

        QProcess& program = launch.start();
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(testpeers::programAnswers(), 20000);
        QCOMPARE(callPlayer("org.mpris.MediaPlayer2.Player", "Next").type(), QDBusMessage::ReplyMessage);
        // Next starts round 0, and the Play at the end of each round starts the following one.
        // Three rounds thus make three stops and four starts, the last of which is checked after
        // the loop.
        for (int round = 0; round < 3; ++round) {
            // Taken after the start was requested and, from round 1 on, after the status had
            // reached Stopped, so sound from an earlier round cannot satisfy the check.
            const Clock::time_point asked = Clock::now();
            QTRY_VERIFY2_WITH_TIMEOUT(
                output.continuousSoundAfter(asked, std::chrono::milliseconds(300),
                                            std::chrono::milliseconds(1000)),
                qPrintable(QStringLiteral("round %1: %2").arg(round).arg(nowPlaying().join(" / "))), 15000);
            QCOMPARE(nowPlaying().front(), QStringLiteral("Playing"));
            QCOMPARE(callPlayer("org.mpris.MediaPlayer2.Player", "Stop").type(), QDBusMessage::ReplyMessage);
            QTRY_COMPARE_WITH_TIMEOUT(nowPlaying().front(), QStringLiteral("Stopped"), 5000);
            QCOMPARE(callPlayer("org.mpris.MediaPlayer2.Player", "Play").type(), QDBusMessage::ReplyMessage);
        }
        QTRY_COMPARE_WITH_TIMEOUT(nowPlaying().front(), QStringLiteral("Playing"), 15000);

        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        const Library kept = LibraryStore(launch.libraryPath().string()).load();
        // Repeated stops and starts leave no failure and hide nothing, and the four plays of the
        // same station make one entry in the recents, not four.
        QVERIFY(kept.failures.empty());
        QVERIFY(kept.hidden.empty());
        QCOMPARE(kept.recents.size(), size_t(1));
    }

    // A sound server that stops answering while a station plays holds up neither the desktop's
    // controls nor the end of the program: Stop is answered, the state is read, and SIGTERM ends
    // the program with its library written.
    void aHungSoundServerHoldsUpNeitherTheControlsNorTheEnd() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        testpeers::PythonPeer station;
        QVERIFY(startStation(station));
        testpeers::ProgramLaunch launch;
        QVERIFY(!launch.prepare(withFavourite(station.url(QStringLiteral("/live")).toStdString())).empty());

        QProcess& program = launch.start();
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(testpeers::programAnswers(), 20000);
        QCOMPARE(callPlayer("org.mpris.MediaPlayer2.Player", "Next").type(), QDBusMessage::ReplyMessage);
        // The announced "Test Artist - Song 1" shows as the title "Song 1", the part after the
        // dash. Waiting for it, and not just for Playing, ensures that the stream's own data has
        // arrived before the server is frozen.
        QTRY_COMPARE_WITH_TIMEOUT(nowPlaying(), QStringList({"Playing", "Song 1"}), 20000);

        sound_.freeze();
        // Whatever happens below, the server goes on again for the tests that follow.
        const auto thaw = qScopeGuard([this] { sound_.thaw(); });
        // Built by hand because callPlayer would allow five seconds, and here the answer has to
        // come within two.
        QDBusMessage stop = QDBusMessage::createMethodCall(
            MprisService::serviceName, MprisService::objectPath, "org.mpris.MediaPlayer2.Player", "Stop");
        QCOMPARE(QDBusConnection::sessionBus().call(stop, QDBus::Block, 2000).type(),
                 QDBusMessage::ReplyMessage);
        // No polling here: the state has to read Stopped already at the first question after Stop
        // was answered.
        QVERIFY(answersWithin(2000, QStringLiteral("Stopped")));
        // A second station while the server still hangs: the program keeps answering.
        QCOMPARE(callPlayer("org.mpris.MediaPlayer2.Player", "Next").type(), QDBusMessage::ReplyMessage);
        QVERIFY(answersWithin(2000, QStringLiteral("Playing")));

        const Clock::time_point asked = Clock::now();
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(3000));
        QVERIFY2(Clock::now() - asked < std::chrono::seconds(3), "the program took too long to end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const Library kept = LibraryStore(launch.libraryPath().string()).load();
        // The library has a single favourite, so both uses of Next started the same station, and
        // the recents hold it once.
        QCOMPARE(kept.recents.size(), size_t(1));
        QCOMPARE(kept.recents.front().station.id, std::string("fav"));
    }

    // A favourite that fails to start is a change of the library, saved a second after it; a
    // signal before then still leaves it in the file.
    void aChangeOfTheRunningProgramIsWrittenWhenASignalEndsItBeforeItsSave() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        testing::LoopbackServer stream(testing::LoopbackServer::Scheme::http);
        // Atomic because the server handles requests on another thread while the test reads the
        // count.
        std::atomic<int> requests = 0;
        stream.routes().Get("/fav", [&](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.status = 404;
        });
        stream.start();
        testpeers::ProgramLaunch launch;
        const fs::path libraryPath = launch.libraryPath();
        const Library library = withFavourite(stream.url("/fav"));
        const std::string written = launch.prepare(library);
        QVERIFY(!written.empty());

        QProcess& program = launch.start();
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(testpeers::programAnswers(), 20000);
        // The status is Stopped both before and after the failed start, so the title is what tells
        // them apart. The empty title here proves that the station's name seen later comes from
        // Next.
        QCOMPARE(nowPlaying(), QStringList({"Stopped", ""}));

        // The desktop's "next" plays the first favourite. A failed start shows as stopped with the
        // station's name, and by then the failure is in the program's library.
        QCOMPARE(callPlayer("org.mpris.MediaPlayer2.Player", "Next").type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE_WITH_TIMEOUT(nowPlaying(), QStringList({"Stopped", "Favourite FM"}), 20000);
        QVERIFY(requests > 0);
        // This holds only until the delayed save runs, about a second after the failure, so
        // nothing slow may come between the poll above and the signal below.
        QCOMPARE(testpeers::readFile(libraryPath),
                 written + testpeers::ProgramLaunch::blankTail);  // not saved yet

        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // The expected library is the prepared one with a single failure for "fav". Since whole
        // libraries are compared, a failed start must also leave the recents and the favourite
        // itself unchanged.
        Library changed = library;
        changed.failures["fav"] = 1;
        QCOMPARE(LibraryStore(libraryPath.string()).load(), changed);
    }
};

// The test opens no window of its own, so an application object without a GUI is enough for D-Bus
// and the polling macros.
QTEST_GUILESS_MAIN(EndToEndTest)
#include "EndToEnd_dbus_test.moc"
