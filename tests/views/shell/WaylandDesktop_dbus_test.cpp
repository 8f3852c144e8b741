// The program on a Wayland desktop: a Weston compositor started here (on a virtual X display, whose
// pointer and keyboard become Weston's seat), Qt's own Wayland platform, and a tray host on the
// test's private session bus that speaks StatusNotifierItem as a desktop's panel does. The tray
// host is this program started again with "--tray-host"; it reports what it reads as JSON lines.

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "app/WindowRegistry.h"
#include "app/views/filter/FilterBar.h"
#include "app/views/nowplaying/MiniPlayerView.h"
#include "app/views/shell/TrayIcon.h"
#include "app/views/shell/TrayPanel.h"
#include "app/views/toolkit/Animations.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"
#include "support/VirtualDisplay.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

// ---- The tray host --------------------------------------------------------------------------

QVariant itemProperty(const QString& service, const QString& name) {
    // Asks the item through the standard Properties interface and blocks for up to five seconds.
    // An error, a timeout or an empty reply gives an invalid QVariant, which the callers'
    // conversions turn into an empty string or path.
    QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << itemInterface << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    // Get returns its value wrapped in a D-Bus variant, so there are two layers to take off.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The entries of a dbusmenu layout (id, a{sv} properties, av children), depth first.
void readMenu(const QDBusArgument& node, QJsonArray& entries) {
    // Reads in the order the structure is laid out, since a QDBusArgument can only be read
    // forwards. Each begin call needs its matching end, or the reading of the parent would go
    // wrong.
    int id = 0;
    QVariantMap properties;
    node.beginStructure();
    node >> id >> properties;
    // Id 0 is the root, which holds the entries but is none itself. A root with the children 1 and
    // 2 gives two entries, 1 and then 2.
    if (id != 0)
        entries.append(QJsonObject{{"id", id},
                                   {"label", properties.value("label").toString()},
                                   {"type", properties.value("type").toString()}});
    node.beginArray();
    while (!node.atEnd()) {
        // Children come as variants with a structure of the same shape inside. The recursion
        // appends them to the same array, so submenus end up in one flat list.
        QDBusVariant child;
        node >> child;
        readMenu(child.variant().value<QDBusArgument>(), entries);
    }
    node.endArray();
    node.endStructure();
}

// What a panel reads of an item: its icon's name and pictures, and its menu.
QJsonObject readItem(const QString& service) {
    // The kind tells this report from the ready line; TrayHost::item() looks for it.
    QJsonObject item{{"kind", "item"}, {"service", service}};
    item["iconName"] = itemProperty(service, "IconName").toString();
    QJsonArray pixmaps;
    // An array of structures of width, height and pixel bytes, one for each size the item offers.
    const QDBusArgument images = itemProperty(service, "IconPixmap").value<QDBusArgument>();
    images.beginArray();
    while (!images.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        images.beginStructure();
        images >> width >> height >> bytes;
        images.endStructure();
        // JSON has no type for raw bytes, so the pixels travel as base64 and the test decodes
        // them.
        pixmaps.append(QJsonObject{
            {"width", width}, {"height", height}, {"argb", QString::fromLatin1(bytes.toBase64())}});
    }
    images.endArray();
    item["pixmaps"] = pixmaps;
    const QString menuPath = itemProperty(service, "Menu").value<QDBusObjectPath>().path();
    item["menuPath"] = menuPath;
    if (!menuPath.isEmpty()) {
        QDBusMessage layout = QDBusMessage::createMethodCall(service, menuPath, menuInterface, "GetLayout");
        // Asks for the layout below the root, entry 0, to unlimited depth (-1) and with all
        // properties (the empty list).
        layout << 0 << -1 << QStringList();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(layout, QDBus::Block, 5000);
        QJsonArray entries;
        // A good reply has two arguments, the revision and the layout. An error reply does not
        // have that shape and leaves the menu empty.
        if (reply.arguments().size() == 2) readMenu(reply.arguments().at(1).value<QDBusArgument>(), entries);
        item["menu"] = entries;
    }
    return item;
}

// Writes one compact object to a line, the unit the test reads. Standard output is a pipe here and
// would be buffered, so it is flushed after each report.
void report(const QJsonObject& line) {
    std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The tray's side of the protocol: items register here over the bus, their properties are read
// back and reported, and commands from the test become the calls a panel makes on a click. Reports
// and commands concern the item registered last.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }

    // Commands from the test, one a line: "activate", "click ID".
    void command(const QByteArray& line) {
        // A command that comes before any item has registered is dropped without an answer.
        if (items_.isEmpty()) return;
        const QString service = items_.last();
        const QList<QByteArray> words = line.trimmed().split(' ');
        QDBusMessage call;
        if (words.first() == "activate") {
            call = QDBusMessage::createMethodCall(service, "/StatusNotifierItem", itemInterface, "Activate");
            // Activate takes the two screen coordinates of the click.
            call << 0 << 0;
        } else if (words.first() == "click" && words.size() == 2) {
            // The line "click 3" sends the clicked event for entry 3. The event carries the id,
            // its name, a data variant and an unsigned timestamp, and the argument types must
            // match that signature. The menu's path is the one kept by the last readLast().
            call = QDBusMessage::createMethodCall(service, menuPath_, menuInterface, "Event");
            call << words[1].toInt() << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
                 << 0u;
        } else {
            return;
        }
        // Does not wait for the reply, so the host stays free to serve the program's own calls;
        // the test watches for the effect instead.
        QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
    }

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // An item may register with an object path instead of a service name, and then the sender
        // of the message is the service. Qt fills in the message argument itself; it is not part
        // of the D-Bus signature.
        const QString name = service.startsWith('/') ? message.service() : service;
        items_ << name;
        // When the item says its icon has changed it is read again, which gives one more item
        // report.
        QDBusConnection::sessionBus().connect(name, "/StatusNotifierItem", itemInterface, "NewIcon", this,
                                              SLOT(readLast()));
        emit StatusNotifierItemRegistered(name);
        // After this call has returned, as the item may be waiting for its answer.
        QTimer::singleShot(0, this, &Watcher::readLast);
    }
    void RegisterStatusNotifierHost(const QString&) {}
    void readLast() {
        if (items_.isEmpty()) return;
        const QJsonObject item = readItem(items_.last());
        // Kept for the click command, which needs the path without asking again.
        menuPath_ = item["menuPath"].toString();
        report(item);
    }

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList items_;
    QString menuPath_;
};

// Runs the host until its standard input ends. Returns 2 when the object or the service name
// cannot be registered, for example because the bus already has a watcher.
int runTrayHost(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Watcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object goes first, so that it can be called as soon as the name appears on the bus.
    if (!bus.registerObject("/StatusNotifierWatcher", &watcher, QDBusConnection::ExportAllContents) ||
        !bus.registerService("org.kde.StatusNotifierWatcher"))
        return 2;
    emit watcher.StatusNotifierHostRegistered();
    // Commands arrive through the event loop, so reading them does not hold up the bus calls.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // The end of input, which comes when the test closes its end of the pipe, or a read error
        // ends the process.
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        // A read may end in the middle of a line. From "activate\ncli" the first command is run
        // and "cli" stays in pending until the rest arrives.
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            watcher.command(pending.left(end));
    });
    // Sent once the service is registered, so a test that has seen it can count on the watcher
    // being there.
    report({{"kind", "ready"}});
    return app.exec();
}

// ---- The test side --------------------------------------------------------------------------

// The tray host process and what it reported.
struct TrayHost {
    QProcess process;
    // The reports in order of arrival. Nothing is removed, so the size at one moment can serve as
    // a mark for item().
    QList<QJsonObject> lines;

    TrayHost() {
        // Takes whole lines; an unfinished one stays in the process's buffer until its newline
        // comes.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine()) lines << QJsonDocument::fromJson(process.readLine()).object();
        });
        // The host's error output goes straight to the test's own, which leaves standard output to
        // the JSON lines.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {"--tray-host"});
    }
    // Closing the pipe makes the host quit by itself; it is killed only if that takes longer than
    // five seconds.
    ~TrayHost() {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) process.kill();
    }
    // The last item report, if there is one after `after` reports.
    std::optional<QJsonObject> item(qsizetype after = 0) const {
        // Searches backwards for the newest one. With after at 3, the reports at indexes 0 to 2
        // are left out, so an old report cannot pass for a new one.
        for (qsizetype i = lines.size() - 1; i >= after; --i)
            if (lines[i]["kind"] == "item") return lines[i];
        return std::nullopt;
    }
    bool ready() const {
        return std::any_of(lines.begin(), lines.end(),
                           [](const QJsonObject& l) { return l["kind"] == "ready"; });
    }
    void send(const QByteArray& command) { process.write(command + '\n'); }
};

// How much of a tray picture stands out from a panel of this colour, 0 to 1.
double standingOut(const QImage& image, QColor panel) {
    QImage onPanel(image.size(), QImage::Format_ARGB32);
    onPanel.fill(panel);
    QPainter(&onPanel).drawImage(0, 0, image);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(qGray(onPanel.pixel(x, y)) - qGray(panel.rgb())) > 60) ++count;
    // Converted before the division, which would otherwise be a whole-number one: 363 of the 484
    // pixels of a 22 by 22 picture give 0.75.
    return double(count) / (image.width() * image.height());
}

// A picture as a tray host gets it: ARGB32 in network byte order.
QImage fromNetworkARGB(int width, int height, const QByteArray& bytes) {
    // The bytes ff 10 20 30 are alpha, red, green and blue, and become the opaque colour (16, 32,
    // 48). Going byte by byte makes this independent of the machine's byte order. The rows follow
    // without padding, so bytes must hold width × height × 4 of them.
    QImage image(width, height, QImage::Format_ARGB32);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 4) image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
    return image;
}

// Made in main() before the application and shared with the tests, which take screenshots and
// click through the display.
std::unique_ptr<testpeers::VirtualDisplay> display;
std::unique_ptr<testpeers::Weston> weston;
const QSize screenSize(1280, 800);

}  // namespace

class WaylandDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Skipping in initTestCase() skips the whole class, so the tests below can rely on both
        // the display and the compositor.
        if (!weston || !weston->missing.isEmpty())
            QSKIP(qPrintable("cannot start " + (weston ? weston->missing : QStringLiteral("weston"))));
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    void theProgramRunsOnWaylandItself() {
        // Confirms that the platform set in main() was taken, without which the other tests would
        // say nothing about Wayland.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QWidget window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void withoutATrayHostThereIsNoIconAndNoWarning() {
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type != QtDebugMsg) warnings << text;
            });
        {
            ViewRig rig;
            AppModel& m = rig.make();
            m.setShowMenuBarIcon(true);
            TrayIcon tray(m, {});
            QVERIFY(!TrayIcon::available());
            QVERIFY(!tray.icon());
            // Gives queued work time to run while the handler is still installed.
            QTest::qWait(100);
        }
        qInstallMessageHandler(previous);
        // Unlike the offscreen test, this one looks only for messages that mention systemTray;
        // others may come up on a real compositor and are merely printed if the check fails.
        QVERIFY2(warnings.filter("systemTray").isEmpty(), qPrintable(warnings.join(u'\n')));
    }

    void theIconGoesIntoATrayThatAppearsWithANameAPictureAndAMenu() {
        ViewRig rig;
        AppModel& m = rig.make();
        m.setShowMenuBarIcon(true);
        int mainOpened = 0;
        // The tray icon is made before there is a host, so the icon has to appear later, when the
        // watcher turns up on the bus.
        TrayIcon tray(m, [&] { ++mainOpened; });
        QVERIFY(!tray.icon());

        TrayHost host;
        QTRY_VERIFY_WITH_TIMEOUT(host.ready(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tray.icon(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(host.item().has_value(), 10000);
        QJsonObject item = *host.item();
        QCOMPARE(item["iconName"].toString(), QStringLiteral("tolvane-radio"));
        const QJsonArray pixmaps = item["pixmaps"].toArray();
        QVERIFY(!pixmaps.isEmpty());
        for (const QJsonValue& p : pixmaps) {
            const QJsonObject o = p.toObject();
            const QImage image = fromNetworkARGB(o["width"].toInt(), o["height"].toInt(),
                                                 QByteArray::fromBase64(o["argb"].toString().toLatin1()));
            for (const QColor panel : {QColor(Qt::white), QColor(Qt::black), QColor(0x30, 0x30, 0x30)})
                QVERIFY2(standingOut(image, panel) > 0.5,
                         qPrintable(QStringLiteral("%1 px on %2").arg(image.width()).arg(panel.name())));
        }
        grabs::save(fromNetworkARGB(pixmaps.last()["width"].toInt(), pixmaps.last()["height"].toInt(),
                                    QByteArray::fromBase64(pixmaps.last()["argb"].toString().toLatin1())),
                    "wayland-tray-icon-idle.png");

        QStringList labels;
        int openID = 0;
        for (const QJsonValue& entry : item["menu"].toArray()) {
            // A separator has no text to compare and nothing to click.
            if (entry["type"].toString() == "separator") continue;
            labels << entry["label"].toString();
            // The ids are given out by the program's side of the menu, so the one to click is
            // looked up by its label.
            if (entry["label"].toString() == "Open Tolvane") openID = entry["id"].toInt();
        }
        QCOMPARE(labels, QStringList({"Open Tolvane", "Quit"}));

        // The picture follows the player.
        const qsizetype before = host.lines.size();
        m.play(m.catalog().stations[0]);
        // Only reports after the mark count, since the earlier ones show the idle icon.
        QTRY_VERIFY_WITH_TIMEOUT(host.item(before).has_value(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(host.item(before)->value("iconName").toString(), QStringLiteral("tolvane"),
                                  10000);

        // The menu's first entry opens the main window.
        host.send("click " + QByteArray::number(openID));
        QTRY_COMPARE_WITH_TIMEOUT(mainOpened, 1, 10000);
        QVERIFY(!tray.panel().isVisible());
    }

    void theMiniPlayerIsAWindowOfItsOwnThatClosesWhenTheFocusLeaves() {
        ViewRig rig;
        AppModel& m = rig.make();
        m.setShowMenuBarIcon(true);
        // Another window of the desktop, all over the screen, to click on.
        QWidget elsewhere;
        // A colour that is easy to find again in the screenshot, where it marks what is free to
        // click on.
        QPalette magenta;
        magenta.setColor(QPalette::Window, QColor(255, 0, 255));
        elsewhere.setPalette(magenta);
        elsewhere.setAutoFillBackground(true);
        elsewhere.showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));

        WindowRegistry windows;
        int mainOpened = 0;
        windows.add(WindowRegistry::main, [&] { ++mainOpened; });
        TrayHost host;
        TrayIcon tray(m, [&] { ++mainOpened; });
        tray.setContent(new MiniPlayerView(m, windows));
        QTRY_VERIFY_WITH_TIMEOUT(host.item().has_value(), 10000);
        TrayPanel& panel = tray.panel();
        QVERIFY(panel.windowType() != Qt::Popup);

        host.send("activate");
        QTRY_VERIFY_WITH_TIMEOUT(panel.isVisible(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The panel must have the focus first, or the click further down could not take it away.
        QTRY_VERIFY_WITH_TIMEOUT(panel.isActiveWindow(), 10000);
        QCOMPARE(mainOpened, 0);
        QImage screen;
        // The screenshot is taken anew in each try until there is one, and the last is kept for
        // the search below.
        QTRY_VERIFY_WITH_TIMEOUT(!(screen = display->screenshot()).isNull(), 10000);
        QVERIFY(grabs::save(screen, "wayland-tray-panel.png"));

        // A click on the other window takes the focus, and the panel goes.
        QPoint target;
        // Looks on a grid of 20 pixels, from (40, 40), for a magenta point whose neighbours 30
        // pixels up-left and down-right are magenta too, which keeps it off the edge of the panel.
        // The margin of 40 keeps those neighbours inside the picture. A null point means not
        // found, as the search does not reach (0, 0).
        for (int y = 40; y < screen.height() - 40 && target.isNull(); y += 20)
            for (int x = 40; x < screen.width() - 40 && target.isNull(); x += 20)
                if (screen.pixel(x, y) == qRgb(255, 0, 255) &&
                    screen.pixel(x - 30, y - 30) == qRgb(255, 0, 255) &&
                    screen.pixel(x + 30, y + 30) == qRgb(255, 0, 255))
                    target = QPoint(x, y);
        QVERIFY(!target.isNull());
        // Goes through the virtual display's pointer and thus through the compositor, which moves
        // the focus as for a real click; an event sent within Qt would not.
        QVERIFY(display->click(target));
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isVisible(), 10000);

        // Escape closes it too.
        QTest::qWait(300);
        // The wait before this lets the short time pass in which activating just after a close is
        // ignored.
        host.send("activate");
        QTRY_VERIFY_WITH_TIMEOUT(panel.isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(panel.isActiveWindow(), 10000);
        // The key goes to the widget that has the focus, as a real one would, or to the panel
        // itself if none has it.
        QTest::keyClick(panel.focusWidget() ? panel.focusWidget() : &panel, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isVisible(), 10000);
    }

    void theFilterPopupOpensUnderItsButton() {
        ViewRig rig;
        AppModel& m = rig.make();
        QWidget window;
        // Marks the window's background, so its place can be read from a screenshot.
        const QRgb cyan = qRgb(0, 255, 255);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(cyan));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new FilterBar(m, &window);
        layout->addWidget(bar);
        layout->addStretch(1);
        // Nearly as wide as the screen, so the button is near its right edge wherever the window is.
        window.resize(screenSize.width() - 60, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* button = bar->findChild<QWidget*>("filtersButton");
        QVERIFY(button && button->isVisible());

        // Where the compositor put the window: the top left of its background on the screen.
        QRect drawn;
        // A Wayland client is not told where its window is, so the place is measured on the
        // screen. It may take a while for the window to be drawn, so this tries up to 50 times,
        // 100 ms apart.
        for (int tries = 0; tries < 50 && drawn.isEmpty(); ++tries) {
            QTest::qWait(100);
            const QImage screen = display->screenshot();
            // Joins the cyan pixels into their bounding rectangle: pixels at (50, 40) and (60, 45)
            // alone would give a top left of (50, 40). Adding the button's place within the window
            // to that corner gives the point to click.
            for (int y = 0; y < screen.height(); ++y)
                for (int x = 0; x < screen.width(); ++x)
                    if (screen.pixel(x, y) == cyan) drawn |= QRect(x, y, 1, 1);
        }
        QVERIFY(!drawn.isEmpty());
        // A click on the button, as a person makes it.
        QVERIFY(display->click(drawn.topLeft() + button->mapTo(&window, button->rect().center())));
        QWidget* popup = nullptr;
        // Looked up again in each try, because the popup may not exist until the click has
        // arrived.
        QTRY_VERIFY_WITH_TIMEOUT((popup = button->findChild<QWidget*>("filterPopup")) && popup->isVisible(),
                                 10000);
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        // Beside the button as Qt places it; keeping it on the screen is the compositor's.
        QCOMPARE(popup->geometry().topLeft(), button->mapToGlobal(QPoint(0, button->height() + 2)));
        QTest::qWait(200);
        QVERIFY(grabs::save(display->screenshot(), "wayland-filter-popup.png"));
        bar->setShowFilters(false);
    }
};

// Starts the processes in the order they depend on each other: display, compositor, application.
// They are taken down in the reverse order.
int main(int argc, char* argv[]) {
    // Comes before everything else, since the tray host needs neither a display nor a compositor
    // and would otherwise start its own.
    if (argc == 2 && qstrcmp(argv[1], "--tray-host") == 0) return runTrayHost(argc, argv);
    // The compositor must run before the application connects to it.
    display = std::make_unique<testpeers::VirtualDisplay>(screenSize);
    weston = std::make_unique<testpeers::Weston>(*display, screenSize);
    // Qt reads the variable when the application is constructed, so it is set before that. If
    // something is missing, the default platform is used and initTestCase() skips the tests.
    if (weston->missing.isEmpty()) qputenv("QT_QPA_PLATFORM", "wayland");
    int result = 0;
    {
        // The scope ends the application while the compositor is still running, so its Wayland
        // connection is closed in order.
        QApplication app(argc, argv);
        WaylandDesktopTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    // Weston draws on the virtual display and therefore goes before it.
    weston.reset();
    display.reset();
    return result;
}

#include "WaylandDesktop_dbus_test.moc"
