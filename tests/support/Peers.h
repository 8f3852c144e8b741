#pragma once

// Loopback peers for the player's integration tests: the Python servers of peers.py, Icecast fed
// by ffmpeg, a static HTTP server. Each is started on a free port and stopped with its object.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QUrl>

#include <functional>
#include <memory>

#include <unistd.h>

namespace testpeers {

inline QString supportDir() {
    return QStringLiteral(TOLVANE_TEST_DATA_DIR "/../support");
}

inline QString dataFile(const QString& name) {
    return QStringLiteral(TOLVANE_TEST_DATA_DIR "/") + name;
}

// A port that nothing listens on right now.
// Writes the HLS test streams (MPEG-TS with timed ID3, and packed audio) into `folder`.
inline bool makeHlsStreams(const QString& folder) {
    QProcess make;
    make.start(QStringLiteral("python3"), {supportDir() + "/make_hls.py", folder});
    return make.waitForFinished(60000) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0;
}

inline quint16 unusedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

inline bool waitFor(const std::function<bool()>& ready, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!ready()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

inline bool portAccepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(500);
}

// A child process that is killed and reaped when the object goes.
class Process {
public:
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() { stop(); }

    bool start(const QString& program, const QStringList& arguments, const QString& workDir = {},
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        process_ = std::make_unique<QProcess>();
        if (!workDir.isEmpty()) process_->setWorkingDirectory(workDir);
        process_->setProcessEnvironment(environment);
        process_->setProcessChannelMode(QProcess::SeparateChannels);
        process_->start(program, arguments);
        return process_->waitForStarted(10000);
    }
    void stop() {
        if (!process_) return;
        if (process_->state() != QProcess::NotRunning) {
            process_->terminate();
            if (!process_->waitForFinished(3000)) {
                process_->kill();
                process_->waitForFinished(3000);
            }
        }
        process_.reset();
    }
    QProcess* get() { return process_.get(); }

private:
    std::unique_ptr<QProcess> process_;
};

// One server of peers.py; port() is known once start() succeeds.
class PythonPeer {
public:
    bool start(const QStringList& arguments) {
        if (!process_.start(QStringLiteral("python3"), QStringList{supportDir() + "/peers.py"} + arguments))
            return false;
        QProcess* p = process_.get();
        QDeadlineTimer deadline(15000);
        QByteArray out;
        while (!deadline.hasExpired()) {
            if (p->waitForReadyRead(200)) out += p->readAllStandardOutput();
            const auto match =
                QRegularExpression(QStringLiteral("PORT (\\d+)")).match(QString::fromLatin1(out));
            if (match.hasMatch()) {
                port_ = static_cast<quint16>(match.captured(1).toUInt());
                return true;
            }
            if (p->state() == QProcess::NotRunning) break;
        }
        qWarning() << "peer did not start:" << p->readAllStandardError();
        return false;
    }
    quint16 port() const { return port_; }
    // Ends the server and every connection it holds.
    void stop() { process_.stop(); }
    QString url(const QString& path = QStringLiteral("/stream")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

private:
    Process process_;
    quint16 port_ = 0;
};

// python3 -m http.server over a folder.
class StaticHttpServer {
public:
    bool start(const QString& directory) {
        port_ = unusedPort();
        if (!process_.start(QStringLiteral("python3"),
                            {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(port_),
                             QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("--directory"), directory}))
            return false;
        return waitFor([this] { return portAccepts(port_); }, 15000);
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(path);
    }

private:
    Process process_;
    quint16 port_ = 0;
};

// Blocking HTTP GET of a loopback address through curl; returns the body ("" on failure).
inline QByteArray httpGet(const QString& url, const QString& user = {}) {
    QProcess curl;
    QStringList args{QStringLiteral("-s"), QStringLiteral("--max-time"), QStringLiteral("5")};
    if (!user.isEmpty()) args << QStringLiteral("-u") << user;
    curl.start(QStringLiteral("curl"), args << url);
    if (!curl.waitForFinished(10000)) return {};
    return curl.readAllStandardOutput();
}

// Icecast with its own configuration in a temporary folder, fed a sine by ffmpeg on /live.mp3.
class Icecast {
public:
    static constexpr const char* adminPassword = "adminpw-test";
    static constexpr const char* sourcePassword = "sourcepw-test";

    // Without burst a listener starts at the live edge; with it Icecast first sends 64 KB of the past
    // (burst-size decides; burst-on-connect alone does not turn it off). Tries a fresh port and a fresh start
    // a few times: a port taken in the meantime or a source turned away while Icecast starts on a loaded
    // machine is not the test's failure.
    bool start(bool burst) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (startOnce(burst)) return true;
            qWarning("Icecast did not list its mount on port %u; starting it again", unsigned(port_));
            ffmpeg_.stop();
            icecast_.stop();
        }
        return false;
    }

    quint16 port() const { return port_; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    QString streamUrl() const { return baseUrl() + QStringLiteral("/live.mp3"); }

    // Sets the mount's title through the admin interface; true when Icecast accepted it.
    bool setTitle(const QString& title) {
        const QString url = baseUrl() + QStringLiteral("/admin/metadata?mount=/live.mp3&mode=updinfo&song=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(title));
        return httpGet(url, QStringLiteral("admin:") + QString::fromLatin1(adminPassword))
            .contains("successful");
    }

private:
    bool startOnce(bool burst) {
        if (!dir_.isValid()) return false;
        port_ = unusedPort();
        const QString logDir = dir_.path() + "/log";
        QDir().mkpath(logDir);
        // Icecast run as root drops to nobody, which must be able to write its logs.
        QFile::setPermissions(dir_.path(), QFile::Permissions(0x7777));
        QFile::setPermissions(logDir, QFile::Permissions(0x7777));
        const QString config =
            QStringLiteral(
                "<icecast><location>test</location><admin>test@localhost</admin>"
                "<limits><clients>20</clients><sources>2</sources><queue-size>524288</queue-size>"
                "<client-timeout>30</client-timeout><header-timeout>15</header-timeout>"
                "<source-timeout>10</source-timeout><burst-on-connect>%1</burst-on-connect>"
                "<burst-size>%8</burst-size></limits>"
                "<authentication><source-password>%2</source-password><relay-password>%2</relay-password>"
                "<admin-user>admin</admin-user><admin-password>%3</admin-password></authentication>"
                "<hostname>127.0.0.1</hostname>"
                "<listen-socket><port>%4</port><bind-address>127.0.0.1</bind-address></listen-socket>"
                "<fileserve>1</fileserve>"
                "<paths><basedir>%5</basedir><logdir>%6</logdir><webroot>/usr/share/icecast2/web</webroot>"
                "<adminroot>/usr/share/icecast2/admin</adminroot></paths>"
                "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</"
                "loglevel>"
                "</logging>"
                "<security><chroot>0</chroot>%7</security></icecast>")
                .arg(burst ? 1 : 0)
                .arg(QString::fromLatin1(sourcePassword), QString::fromLatin1(adminPassword))
                .arg(port_)
                .arg(dir_.path(), logDir,
                     geteuid() == 0
                         ? QStringLiteral(
                               "<changeowner><user>nobody</user><group>nogroup</group></changeowner>")
                         : QString())
                .arg(burst ? 65535 : 0);
        QFile file(dir_.path() + "/icecast.xml");
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(config.toUtf8());
        file.close();
        if (!icecast_.start(QStringLiteral("icecast2"), {QStringLiteral("-c"), file.fileName()}))
            return false;
        if (!waitFor([this] { return portAccepts(port_); }, 15000)) return false;
        // Another server answering on the port means Icecast could not take it.
        if (icecast_.get()->state() == QProcess::NotRunning) return false;
        const auto feed = [this] {
            return ffmpeg_.start(QStringLiteral("ffmpeg"),
                                 {QStringLiteral("-hide_banner"),
                                  QStringLiteral("-loglevel"),
                                  QStringLiteral("error"),
                                  QStringLiteral("-re"),
                                  QStringLiteral("-f"),
                                  QStringLiteral("lavfi"),
                                  QStringLiteral("-i"),
                                  QStringLiteral("sine=frequency=440:sample_rate=44100"),
                                  QStringLiteral("-ac"),
                                  QStringLiteral("2"),
                                  QStringLiteral("-c:a"),
                                  QStringLiteral("libmp3lame"),
                                  QStringLiteral("-b:a"),
                                  QStringLiteral("128k"),
                                  QStringLiteral("-content_type"),
                                  QStringLiteral("audio/mpeg"),
                                  QStringLiteral("-ice_name"),
                                  QStringLiteral("Test Radio"),
                                  QStringLiteral("-f"),
                                  QStringLiteral("mp3"),
                                  QStringLiteral("icecast://source:%1@127.0.0.1:%2/live.mp3")
                                      .arg(QString::fromLatin1(sourcePassword))
                                      .arg(port_)});
        };
        if (!feed()) return false;
        // A source that connects before Icecast takes sources is turned away and ends; it is fed
        // again until the mount is listed.
        return waitFor(
            [&] {
                if (icecast_.get()->state() == QProcess::NotRunning) return false;
                if (ffmpeg_.get()->state() == QProcess::NotRunning) {
                    qWarning("the source ended: %s", ffmpeg_.get()->readAllStandardError().constData());
                    feed();
                }
                return httpGet(baseUrl() + "/status-json.xsl").contains("/live.mp3");
            },
            20000);
    }

    QTemporaryDir dir_;
    quint16 port_ = 0;
    Process icecast_;
    Process ffmpeg_;
};

}  // namespace testpeers

namespace testpeers {

// A certificate authority and a server certificate for 127.0.0.1 and localhost, made with openssl.
struct TestCertificates {
    QTemporaryDir dir;
    QString caFile() const { return dir.filePath("ca.pem"); }
    QString certFile() const { return dir.filePath("server.pem"); }
    QString keyFile() const { return dir.filePath("server.key"); }
    QString selfSignedCertFile() const { return dir.filePath("self.pem"); }
    QString selfSignedKeyFile() const { return dir.filePath("self.key"); }
    // Signed by the authority but expired, or made out to another host; both use keyFile().
    QString expiredCertFile() const { return dir.filePath("expired.pem"); }
    QString otherHostCertFile() const { return dir.filePath("other.pem"); }

    bool make() {
        const auto openssl = [this](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            p.start(QStringLiteral("openssl"), args);
            return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        QFile ext(dir.filePath("server.ext"));
        if (!ext.open(QIODevice::WriteOnly)) return false;
        ext.write(
            "basicConstraints=CA:FALSE\nsubjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage="
            "serverAuth\n");
        ext.close();
        QFile otherExt(dir.filePath("other.ext"));
        if (!otherExt.open(QIODevice::WriteOnly)) return false;
        otherExt.write(
            "basicConstraints=CA:FALSE\nsubjectAltName=DNS:other.example\nextendedKeyUsage=serverAuth\n");
        otherExt.close();
        return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test CA",
                        "-keyout", "ca.key", "-out", "ca.pem", "-addext", "basicConstraints=critical,CA:TRUE",
                        "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
               openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                        "server.key", "-out", "server.csr"}) &&
               openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                        "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem"}) &&
               openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                        "-CAcreateserial", "-days", "-1", "-extfile", "server.ext", "-out", "expired.pem"}) &&
               openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                        "-CAcreateserial", "-days", "2", "-extfile", "other.ext", "-out", "other.pem"}) &&
               openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", "self.key",
                        "-out", "self.pem"});
    }
};

}  // namespace testpeers
