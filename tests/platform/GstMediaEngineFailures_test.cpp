#include <QtTest>

#include "platform/media/GstMediaEngine.h"
#include "support/EngineOptions.h"
#include "support/Peers.h"
#include "support/RecordingListener.h"

using namespace tolvane;
using testpeers::RecordingListener;
using Kind = RecordingListener::Report::Kind;

class GstMediaEngineFailuresTest : public QObject {
    Q_OBJECT

private slots:
    void failedStartsSayWhatWentWrong_data() {
        QTest::addColumn<QStringList>("peer");  // arguments of peers.py; empty: nothing listens
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("description");
        QTest::newRow("404") << QStringList{"status", "404"} << "http"
                             << "The server answered 404 Not Found.";
        QTest::newRow("503") << QStringList{"status", "503"} << "http"
                             << "The server answered 503 Service Unavailable.";
        // A redirect without a Location is the server's last word.
        QTest::newRow("302 alone") << QStringList{"status", "302"} << "http"
                                   << "The server answered 302 Found.";
        QTest::newRow("redirect loop") << QStringList{"redirect"} << "http"
                                       << "The address redirects too many times.";
        QTest::newRow("refused") << QStringList{} << "http"
                                 << "Could not connect to the server.";
        QTest::newRow("html page") << QStringList{"html"} << "http"
                                   << "This address is not an audio stream.";
        QTest::newRow("not http") << QStringList{} << "file"
                                  << "This address cannot be played.";
    }
    void failedStartsSayWhatWentWrong() {
        QFETCH(QStringList, peer);
        QFETCH(QString, scheme);
        QFETCH(QString, description);
        testpeers::PythonPeer server;
        QString url = QStringLiteral("http://127.0.0.1:%1/stream").arg(testpeers::unusedPort());
        if (!peer.isEmpty()) {
            QVERIFY(server.start(peer));
            url = server.url();
        }
        if (scheme == "file") url = QStringLiteral("file://") + testpeers::dataFile("tone.mp3");

        RecordingListener listener;
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        engine.setListener(&listener);
        engine.setItem(url.toStdString(), 7);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::failed), 10000);
        QCOMPARE(QString::fromStdString(listener.failure()), description);
        QVERIFY(!listener.has(Kind::playing));
        for (const auto& r : listener.reports()) QCOMPARE(r.token, int64_t{7});
    }

    // No server answered and this machine has no network at all: the failure says so, and this
    // machine is to blame. A server that answered is the station's, whatever the network.
    void failuresWithoutANetworkAreThisMachines_data() {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QStringList>("peer");  // arguments of peers.py; empty: nothing listens
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("thisMachine");
        QTest::newRow("offline, no answer")
            << true << QStringList{} << "This computer is not connected to a network." << true;
        QTest::newRow("online, no answer")
            << false << QStringList{} << "Could not connect to the server." << false;
        QTest::newRow("offline, 404")
            << true << QStringList{"status", "404"} << "The server answered 404 Not Found." << false;
    }
    void failuresWithoutANetworkAreThisMachines() {
        QFETCH(bool, offline);
        QFETCH(QStringList, peer);
        QFETCH(QString, description);
        QFETCH(bool, thisMachine);
        testpeers::PythonPeer server;
        QString url = QStringLiteral("http://127.0.0.1:%1/stream").arg(testpeers::unusedPort());
        if (!peer.isEmpty()) {
            QVERIFY(server.start(peer));
            url = server.url();
        }
        GstMediaEngine::Options options = testpeers::fakeSinkOptions();
        options.offline = [offline] { return offline; };
        RecordingListener listener;
        GstMediaEngine engine(options);
        engine.setListener(&listener);
        engine.setItem(url.toStdString(), 1);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::failed), 10000);
        QCOMPARE(QString::fromStdString(listener.failure()), description);
        QCOMPARE(listener.failureCause(), thisMachine ? FailureCause::thisMachine : FailureCause::station);
    }

    // On a machine without any network (here: a network namespace of its own, with nothing in it)
    // the system says so, and a station that cannot be reached is not to blame.
    void noNetworkAtAllIsThisMachines() {
        if (qEnvironmentVariableIsSet("TOLVANE_TEST_WITHOUT_NETWORK")) {
            RecordingListener listener;
            GstMediaEngine engine(testpeers::fakeSinkOptions());
            engine.setListener(&listener);
            engine.setItem("http://radio.example.test/stream", 1);
            engine.play();
            QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::failed), 20000);
            QCOMPARE(QString::fromStdString(listener.failure()),
                     QStringLiteral("This computer is not connected to a network."));
            QCOMPARE(listener.failureCause(), FailureCause::thisMachine);
            return;
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TOLVANE_TEST_WITHOUT_NETWORK"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("--net"), QCoreApplication::applicationFilePath(),
                     QStringLiteral("noNetworkAtAllIsThisMachines")});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAll().constData());
    }

    // A server that sends its headers and then nothing must not hold the start for long.
    void silentServerFails() {
        testpeers::PythonPeer server;
        QVERIFY(server.start({"silent"}));
        RecordingListener listener;
        GstMediaEngine::Options options = testpeers::fakeSinkOptions();
        GstMediaEngine engine(options);
        engine.setListener(&listener);
        QElapsedTimer clock;
        clock.start();
        engine.setItem(server.url().toStdString(), 1);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::failed), 30000);
        QCOMPARE(QString::fromStdString(listener.failure()),
                 QStringLiteral("The server stopped sending audio."));
        QVERIFY(!listener.has(Kind::playing));  // headers alone are no audio
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    }

    // https streams are checked against the trusted authorities; a refused certificate fails fast
    // and says what is wrong with it, so the station and not the network is seen at fault.
    void httpsStreamsNeedATrustedCertificate_data() {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("failure");  // empty: the stream plays
        QTest::newRow("trusted") << "server" << QString();
        QTest::newRow("self-signed") << "self"
                                     << "The server’s certificate is not trusted.";
        QTest::newRow("expired") << "expired"
                                 << "The server’s certificate has expired.";
        QTest::newRow("another host") << "other"
                                      << "The server’s certificate belongs to another address.";
    }
    void httpsStreamsNeedATrustedCertificate() {
        QFETCH(QString, certificate);
        QFETCH(QString, failure);
        testpeers::TestCertificates certificates;
        QVERIFY(certificates.make());
        const QString certFile = certificate == "self"      ? certificates.selfSignedCertFile()
                                 : certificate == "expired" ? certificates.expiredCertFile()
                                 : certificate == "other"   ? certificates.otherHostCertFile()
                                                            : certificates.certFile();
        const QString keyFile =
            certificate == "self" ? certificates.selfSignedKeyFile() : certificates.keyFile();
        testpeers::PythonPeer server;
        QVERIFY(server.start({"--tls", certFile, keyFile, "icy", testpeers::dataFile("tone.mp3"), "4096",
                              QString::fromLatin1(QByteArray("StreamTitle='Secure - Song';").toHex())}));
        GstMediaEngine::Options options = testpeers::fakeSinkOptions();
        options.caFile = certificates.caFile().toStdString();
        RecordingListener listener;
        GstMediaEngine engine(options);
        engine.setListener(&listener);
        engine.setItem(QStringLiteral("https://127.0.0.1:%1/stream").arg(server.port()).toStdString(), 1);
        engine.play();
        if (failure.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::playing), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!listener.values("icy/StreamTitle").empty(), 10000);
            QVERIFY(!listener.has(Kind::failed));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::failed), 10000);
        QCOMPARE(QString::fromStdString(listener.failure()), failure);
        QVERIFY(!listener.has(Kind::playing));
    }
};

QTEST_GUILESS_MAIN(GstMediaEngineFailuresTest)
#include "GstMediaEngineFailures_test.moc"
