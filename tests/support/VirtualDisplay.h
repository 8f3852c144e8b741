#pragma once

// Real desktops for the tests, started and ended here: a virtual X display (Xvfb), optionally
// with trayer as its tray, and a Weston compositor running on it as a window, which gives Wayland
// clients a seat with a pointer and a keyboard that xdotool drives. They are started before the
// application, which connects to them at once, so they are plain processes rather than QProcess.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryFile>
#include <QThread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace testpeers {

// Started before the application's threads; it ends with the test even when the test crashes.
inline pid_t spawnProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid > 0 ? pid : 0;
}

inline void stopProcess(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 60; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        QThread::msleep(50);
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Waits up to `ms` for `path` to exist while `pid` lives.
inline bool waitForFile(const QString& path, pid_t pid, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (QFileInfo::exists(path)) return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        QThread::msleep(50);
    }
    return QFileInfo::exists(path);
}

// A virtual X display of its own; DISPLAY names it once it runs.
struct VirtualDisplay {
    pid_t xvfb = 0;
    pid_t tray = 0;
    std::string name;
    QString missing;  // what could not be started

    explicit VirtualDisplay(QSize size, bool withTray = false) {
        for (const char* tool : {"Xvfb", "xdotool", "import"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                missing = QString::fromLatin1(tool);
                return;
            }
        const auto socket = [](int n) { return QStringLiteral("/tmp/.X11-unix/X%1").arg(n); };
        const std::string screen = std::to_string(size.width()) + "x" + std::to_string(size.height()) + "x24";
        for (int n = 90 + getpid() % 100, tries = 0; tries < 20 && !xvfb; ++n, ++tries) {
            if (QFileInfo::exists(socket(n))) continue;
            name = ":" + std::to_string(n);
            xvfb = spawnProcess({"Xvfb", name, "-screen", "0", screen, "-nolisten", "tcp"});
            if (xvfb && !waitForFile(socket(n), xvfb, 5000)) {
                stopProcess(xvfb);
                xvfb = 0;
            }
        }
        if (!xvfb) {
            missing = QStringLiteral("a virtual display");
            return;
        }
        setenv("DISPLAY", name.c_str(), 1);
        if (!withTray) return;
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
            missing = QStringLiteral("trayer");
            return;
        }
        tray = spawnProcess({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                             "120", "--height", "28", "--transparent", "false", "--tint", "0xdddddd"});
        if (!tray) missing = QStringLiteral("trayer");
    }

    ~VirtualDisplay() {
        stopProcess(tray);
        stopProcess(xvfb);
    }

    // A click of `button` (1 left, 3 right) at a point of the display.
    bool click(const QPoint& at, int button = 1) const {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QString::number(button)});
        return tool.waitForFinished(5000) && tool.exitCode() == 0;
    }

    // What the display shows, whoever drew it.
    QImage screenshot() const {
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tolvane-shot-XXXXXX.png"));
        if (!file.open()) return {};
        file.close();
        QProcess tool;
        tool.start(QStringLiteral("import"),
                   {QStringLiteral("-display"), QString::fromStdString(name), QStringLiteral("-window"),
                    QStringLiteral("root"), file.fileName()});
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0) return {};
        return QImage(file.fileName()).convertToFormat(QImage::Format_RGB32);
    }
};

// Weston as a window of the virtual display, filling it; WAYLAND_DISPLAY names it once it runs.
// Its runtime folder is a private one.
struct Weston {
    pid_t pid = 0;
    QString runtime;
    QString socket;  // the full path, which a client with a runtime folder of its own connects to
    QString missing;

    Weston(const VirtualDisplay& display, QSize size, int scale = 1) {
        if (!display.missing.isEmpty()) {
            missing = display.missing;
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()) {
            missing = QStringLiteral("weston");
            return;
        }
        runtime = QDir::tempPath() + QStringLiteral("/tolvane-wayland-%1").arg(getpid());
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
        const std::string name = "tolvane-" + std::to_string(getpid());
        // No idle time: the screen must not fade to black under a slow test.
        pid = spawnProcess({"weston", "--backend=x11-backend.so", "--use-pixman", "--no-config",
                            "--idle-time=0", "--width=" + std::to_string(size.width()),
                            "--height=" + std::to_string(size.height()), "--scale=" + std::to_string(scale),
                            "--socket=" + name, "--log=" + runtime.toStdString() + "/weston.log"});
        if (!pid || !waitForFile(runtime + "/" + QString::fromStdString(name), pid, 10000)) {
            missing = QStringLiteral("a running weston");
            return;
        }
        socket = runtime + "/" + QString::fromStdString(name);
        setenv("WAYLAND_DISPLAY", name.c_str(), 1);
    }

    ~Weston() {
        stopProcess(pid);
        if (!runtime.isEmpty()) QDir(runtime).removeRecursively();
    }
};

}  // namespace testpeers
