// The tray icon in a real tray: a virtual X display with trayer as the tray host, both started here.

#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QtTest>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "app/TrayIcon.h"
#include "app/TrayPanel.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

// Started before the application exists, so plain processes rather than QProcess.
pid_t spawn(const std::vector<std::string>& args, char** env) {
    // The pointers lead into the strings of `args`, which outlive the call, and the list must end
    // with a null pointer. posix_spawnp looks the program up in PATH; a failed start gives 0,
    // which stop() ignores.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env) == 0 ? pid : 0;
}

void stop(pid_t pid) {
    // kill() with 0 or a negative number would signal whole groups of processes, so a process that
    // never started must not get that far.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // Allows 60 × 50 ms = 3 s for an orderly exit before SIGKILL. waitpid also reaps the child, so
    // no zombie stays behind.
    for (int i = 0; i < 60; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        QThread::msleep(50);
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Owns both child processes from construction to destruction. If `missing` is not empty, the
// display cannot be used and the test skips.
struct VirtualDisplay {
    pid_t xvfb = 0;
    pid_t tray = 0;
    std::string name;
    QString missing;  // what could not be started

    VirtualDisplay() {
        // All tools are looked up before anything is started, so leaving early here has nothing to
        // stop.
        for (const char* tool : {"Xvfb", "trayer", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                missing = QString::fromLatin1(tool);
                return;
            }
        const auto socket = [](int n) { return QStringLiteral("/tmp/.X11-unix/X%1").arg(n); };
        // The process ID spreads parallel runs over different display numbers: ID 12345 starts at
        // 90 + 45 = 135 and tries up to 154.
        for (int n = 90 + getpid() % 100, tries = 0; tries < 20 && !xvfb; ++n, ++tries) {
            if (QFileInfo::exists(socket(n))) continue;
            name = ":" + std::to_string(n);
            xvfb = spawn({"Xvfb", name, "-screen", "0", "800x600x24", "-nolisten", "tcp"}, environ);
            // The server is ready to be connected to once its socket exists; this waits at most
            // 100 × 50 ms = 5 s.
            for (int i = 0; i < 100 && xvfb && !QFileInfo::exists(socket(n)); ++i) QThread::msleep(50);
            // A socket alone is not enough: another server may have taken the number in the
            // meantime, in which case ours has exited and waitpid reports it.
            if (xvfb && (!QFileInfo::exists(socket(n)) || waitpid(xvfb, nullptr, WNOHANG) == xvfb)) {
                stop(xvfb);
                xvfb = 0;
            }
        }
        if (!xvfb) {
            missing = QStringLiteral("a virtual display");
            return;
        }
        // Must come before trayer is started, since it is handed `environ`. xdotool and the Qt
        // application find the display through the same variable.
        setenv("DISPLAY", name.c_str(), 1);
        // The 120 × 28 strip at the top right is the area that the test searches for the icon, so
        // these sizes must change together with `strip`.
        tray = spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                      "--height", "28", "--transparent", "false", "--tint", "0xdddddd"},
                     environ);
        if (!tray) missing = QStringLiteral("trayer");
    }

    ~VirtualDisplay() {
        // The tray is a client of the display and therefore goes first.
        stop(tray);
        stop(xvfb);
    }

    bool click(const QPoint& at) const {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
        // True only if xdotool ended within 5 s with exit code 0.
        return tool.waitForFinished(5000) && tool.exitCode() == 0;
    }
};

std::unique_ptr<VirtualDisplay> display;

// The bounds of what differs from the first pixel of `area`.
QRect drawnArea(const QImage& image, const QRect& area) {
    const QRgb background = image.pixel(area.topLeft());
    QRect drawn;
    // QRect's bottom() and right() are the last pixels inside, hence <=. An area of one colour
    // gives an empty rectangle.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background) drawn |= QRect(x, y, 1, 1);
    return drawn;
}

}  // namespace

class TrayHostTest : public QObject {
    Q_OBJECT

private slots:
    void iconShowsInTheTrayAndOpensThePanel() {
        if (!display || !display->missing.isEmpty())
            QSKIP(qPrintable("cannot start " + (display ? display->missing : QStringLiteral("the display"))));
        // trayer was only just spawned and needs time to register as the tray, so this polls.
        QTRY_VERIFY_WITH_TIMEOUT(TrayIcon::available(), 10000);

        ViewRig rig;
        AppModel& m = rig.make();
        m.setShowMenuBarIcon(true);
        int mainOpened = 0;
        TrayIcon tray(m, [&] { ++mainOpened; });
        auto* player = new QLabel(QStringLiteral("Mini player"));
        player->setFixedSize(300, 110);
        player->setAlignment(Qt::AlignCenter);
        tray.setContent(player);
        tray.icon().show();
        // The tray strip is trayer's, at the top right; the icon is what is drawn in it.
        const QRect strip(800 - 120, 0, 120, 28);
        QRect at;
        QImage screen;
        // Grabs the screen every 100 ms, for 50 rounds at most, until something is drawn in the
        // strip. `screen` keeps the last grab for saving, even if nothing appeared.
        for (int i = 0; i < 50 && at.isEmpty(); ++i) {
            QTest::qWait(100);
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            at = drawnArea(screen, strip);
        }
        QVERIFY(grabs::save(screen, "tray-host.png"));
        QVERIFY2(at.width() >= 8 && at.height() >= 8, "the tray shows no icon");
        QVERIFY(strip.contains(at));

        // The click goes through the X server and the tray host, not through a direct call of
        // activate().
        QVERIFY(display->click(at.center()));
        QTRY_VERIFY_WITH_TIMEOUT(tray.panel().isVisible(), 5000);
        // With content set, a click must open the panel and leave the main window alone.
        QCOMPARE(mainOpened, 0);
        QTest::qWait(200);
        QVERIFY(
            grabs::save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "tray-host-panel.png"));
        // Under the icon, on the screen.
        QVERIFY(tray.panel().geometry().top() >= at.bottom());
        QVERIFY(QGuiApplication::primaryScreen()->geometry().contains(tray.panel().geometry()));
    }
};

// The display must exist before the application connects to it.
int main(int argc, char* argv[]) {
    display = std::make_unique<VirtualDisplay>();
    if (display->missing.isEmpty()) {
        // Qt picks its platform plugin when the application is constructed. Without a display the
        // setting stays as it was and the test skips itself.
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int result = 0;
    {
        // The inner block destroys the application, and with it the connection to the display,
        // before the X server is stopped below.
        QApplication app(argc, argv);
        grabs::useFusion(grabs::lightPalette());
        TrayHostTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    display.reset();
    return result;
}

#include "TrayHost_test.moc"
