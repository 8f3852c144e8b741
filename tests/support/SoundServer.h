#pragma once

// A sound server of the test's own: PulseAudio with two outputs that lead nowhere ("speakers", the
// default, and "headphones"). The test process plays into it from the moment it is made; outputs
// can be added and removed and the server stopped and started again, as on a desktop.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>

#include "Peers.h"

namespace testpeers {

class SoundServer {
public:
    SoundServer() {
        QDir().mkpath(dir_.filePath("run"));
        QFile::setPermissions(dir_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile client(dir_.filePath("client.conf"));
        if (client.open(QIODevice::WriteOnly)) client.write("autospawn = no\n");
        // Every sink of this process, whoever makes it, plays here.
        qputenv("PULSE_SERVER", server().toUtf8());
        qputenv("PULSE_CLIENTCONFIG", dir_.filePath("client.conf").toUtf8());
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;
    ~SoundServer() {
        lowLatency_.stop();
        stop();
    }

    QString server() const { return QStringLiteral("unix:") + socket(); }

    // Starts the server (again, at the same address, with the two outputs) and waits until it
    // answers.
    bool start() {
        QFile config(dir_.filePath("default.pa"));
        if (!config.open(QIODevice::WriteOnly)) return false;
        config.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                    "load-module module-null-sink sink_name=speakers "
                                    "sink_properties=device.description=Speakers\n"
                                    "load-module module-null-sink sink_name=headphones "
                                    "sink_properties=device.description=Headphones\n"
                                    "set-default-sink speakers\n")
                         .arg(socket())
                         .toUtf8());
        config.close();
        process_ = std::make_unique<Process>();
        if (!process_->start(QStringLiteral("pulseaudio"),
                             {QStringLiteral("-n"), QStringLiteral("-F"), config.fileName(),
                              QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                              QStringLiteral("--log-level=error")},
                             {}, environment()))
            return false;
        return waitFor([this] { return pactl({QStringLiteral("info")}); }, 15000);
    }

    // Ends the server at once, as when it crashes or is restarted.
    void stop() {
        if (process_) process_->get()->kill();
        if (process_) process_->stop();
        process_.reset();
    }

    bool running() const { return process_ && process_->get()->state() == QProcess::Running; }

    // The server stops answering, as one that hangs does, with every connection left open; and
    // goes on again.
    void freeze() const { signalServer(SIGSTOP); }
    void thaw() const { signalServer(SIGCONT); }

    // Runs pactl against the server; true when it succeeded. `output` receives what it printed.
    bool pactl(const QStringList& arguments, QByteArray* output = nullptr) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("pactl"), arguments);
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return false;
        if (output != nullptr) *output = p.readAllStandardOutput();
        return true;
    }

    // A third output that can be unplugged again; its module number, or -1.
    int plugOutput(const QString& name) const {
        QByteArray out;
        if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                    QStringLiteral("sink_name=") + name,
                    QStringLiteral("sink_properties=device.description=") + name},
                   &out))
            return -1;
        bool ok = false;
        const int module = out.trimmed().toInt(&ok);
        return ok ? module : -1;
    }
    bool unplugOutput(int module) const {
        return pactl({QStringLiteral("unload-module"), QString::number(module)});
    }

    // Another program holds the output at this latency, as voice and music programs do.
    bool holdLatency(int milliseconds) {
        lowLatency_.stop();
        return lowLatency_.start(
            QStringLiteral("pacat"),
            {QStringLiteral("--playback"), QStringLiteral("--latency-msec=%1").arg(milliseconds),
             QStringLiteral("--device=speakers"), QStringLiteral("/dev/zero")},
            {}, environment());
    }

private:
    QString socket() const { return dir_.filePath("run/native"); }

    void signalServer(int signal) const {
        if (running()) ::kill(static_cast<pid_t>(process_->get()->processId()), signal);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The server keeps its state here, not in the home folder.
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath("config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath("run"));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), dir_.filePath("state"));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.filePath("run"));
        env.insert(QStringLiteral("PULSE_SERVER"), server());
        env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), dir_.filePath("client.conf"));
        return env;
    }

    QTemporaryDir dir_;
    std::unique_ptr<Process> process_;
    Process lowLatency_;
};

}  // namespace testpeers
