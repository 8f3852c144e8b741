#include "app/views/shell/TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

#include "app/AppModel.h"
#include "app/views/shell/TrayPanel.h"
#include "app/views/toolkit/ScreenFit.h"

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initTrayResources() {
    Q_INIT_RESOURCE(tray);
}

namespace tolvane {

namespace {

constexpr int iconSide = 22;  // the usual size of a tray icon
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

bool isX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Whether a tray host has told the session's StatusNotifierItem watcher that it shows items.
bool statusNotifierHost() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(watcherService)) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 2000);
    return reply.isValid() && reply.value().variant().toBool();
}

// A named theme icon drawn from our own copy of its file, so the tray gets the name and a
// picture even where the program is not installed in the icon theme.
class TrayIconEngine : public QIconEngine {
public:
    TrayIconEngine(QString name, QString file) : name_(std::move(name)), file_(std::move(file)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        QSvgRenderer renderer(file_);
        renderer.render(painter, rect);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(&painter, QRect(QPoint(), size), mode, state);
        painter.end();
        return QPixmap::fromImage(image);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : {16, 22, 24, 32, 48, 64}) sizes << QSize(side, side);
        return sizes;
    }
    QString iconName() override { return name_; }
    QString key() const override { return QStringLiteral("TolvaneTrayIcon"); }
    QIconEngine* clone() const override { return new TrayIconEngine(name_, file_); }

private:
    QString name_;
    QString file_;
};

}  // namespace

TrayIcon::TrayIcon(AppModel& model, std::function<void()> openMain, QObject* parent)
    : QObject(parent), model_(model), openMain_(std::move(openMain)), panel_(std::make_unique<TrayPanel>()) {
    menu_.setObjectName(QStringLiteral("trayMenu"));
    QAction* open = menu_.addAction(tr("Open %1").arg(QStringLiteral("Tolvane")));
    open->setObjectName(QStringLiteral("trayOpenMain"));
    connect(open, &QAction::triggered, this, [this] {
        if (openMain_) openMain_();
    });
    QAction* quit = menu_.addAction(tr("Quit"));
    quit->setObjectName(QStringLiteral("trayQuit"));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    updateIcon();
    connect(&model_.player(), &Player::stateChanged, this, &TrayIcon::updateIcon);
    connect(&model_, &AppModel::showMenuBarIconChanged, this, [this] {
        if (icon_) icon_->setVisible(model_.showMenuBarIcon());
    });
    createIconInTray();
    // On X11 Qt follows the tray itself; elsewhere the icon waits for a tray host to appear.
    if (!icon_ && QDBusConnection::sessionBus().isConnected()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        hostWatcher_ =
            new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
        connect(hostWatcher_, &QDBusServiceWatcher::serviceRegistered, this, &TrayIcon::createIconInTray);
        bus.connect(watcherService, watcherPath, watcherService,
                    QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(createIconInTray()));
    }
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::available() {
    const QString platform = QGuiApplication::platformName();
    // Only these platforms' themes put an icon into a tray at all.
    if (!isX11() && !platform.startsWith(QLatin1String("wayland"))) return false;
    if (statusNotifierHost()) return true;
    // Only X11 has trays that embed a window; asking Qt for one elsewhere only earns a warning.
    return isX11() && QSystemTrayIcon::isSystemTrayAvailable();
}

QString TrayIcon::symbolFor(const Player::State& state) {
    return state.playingOrConnecting() ? QStringLiteral("dot.radiowaves.left.and.right")
                                       : QStringLiteral("radio");
}

QString TrayIcon::iconNameFor(const QString& symbol) {
    return symbol == QLatin1String("dot.radiowaves.left.and.right") ? QStringLiteral("tolvane")
                                                                    : QStringLiteral("tolvane-radio");
}

QIcon TrayIcon::iconFor(const QString& symbol) {
    static const bool loaded = (initTrayResources(), true);
    Q_UNUSED(loaded);
    const QString name = iconNameFor(symbol);
    return QIcon(new TrayIconEngine(name, QStringLiteral(":/tray/%1.svg").arg(name)));
}

void TrayIcon::setContent(QWidget* content) {
    panel_->setContent(content);
}

void TrayIcon::activate() {
    if (!panel_->content()) {
        if (openMain_) openMain_();
        return;
    }
    if (panel_->isVisible()) {
        panel_->hide();
        return;
    }
    if (panel_->justClosed()) return;
    if (!ScreenFit::positionsKnown()) {
        panel_->showAlone();
        return;
    }
    // Trays report the icon's place poorly (none, or the corner of the screen for an embedded one);
    // the pointer that clicked it is on it.
    const QPoint pointer = QCursor::pos();
    const QRect at = icon_ ? icon_->geometry() : QRect();
    panel_->showNear(at.contains(pointer)
                         ? at
                         : QRect(pointer - QPoint(iconSide / 2, iconSide / 2), QSize(iconSide, iconSide)));
}

void TrayIcon::createIconInTray() {
    if (icon_ || (!isX11() && !available())) return;
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setObjectName(QStringLiteral("trayIcon"));
    // The desktop shows the tooltip as the item's name; screen readers read it.
    icon_->setToolTip(QStringLiteral("Tolvane"));
    icon_->setProperty("symbol", symbol_);
    icon_->setIcon(image_);
    icon_->setContextMenu(&menu_);
    // The menu opens on the other button, shown by Qt or by the tray host.
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) activate();
    });
    icon_->setVisible(model_.showMenuBarIcon());
    emit iconCreated();
}

void TrayIcon::updateIcon() {
    const QString symbol = symbolFor(model_.player().state());
    if (symbol == symbol_ && !image_.isNull()) return;
    symbol_ = symbol;
    image_ = iconFor(symbol_);
    if (!icon_) return;
    icon_->setProperty("symbol", symbol_);
    icon_->setIcon(image_);
}

}  // namespace tolvane
