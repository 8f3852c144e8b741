#include "app/TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QSystemTrayIcon>

#include "app/AppModel.h"
#include "app/TrayPanel.h"
#include "app/views/Symbols.h"

namespace tolvane {

namespace {

constexpr int iconSide = 22;  // the usual size of a tray icon

}  // namespace

TrayIcon::TrayIcon(AppModel& model, std::function<void()> openMain, QObject* parent)
    : QObject(parent),
      model_(model),
      openMain_(std::move(openMain)),
      icon_(std::make_unique<QSystemTrayIcon>()),
      panel_(std::make_unique<TrayPanel>()) {
    icon_->setObjectName(QStringLiteral("trayIcon"));
    // The desktop shows the tooltip as the item's name; screen readers read it.
    icon_->setToolTip(QStringLiteral("Tolvane"));
    updateIcon();
    connect(&model_.player(), &Player::stateChanged, this, &TrayIcon::updateIcon);
    panel_->onPaletteChange = [this] { updateIcon(); };
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) activate();
    });
    icon_->setVisible(model_.showMenuBarIcon());
    connect(&model_, &AppModel::showMenuBarIconChanged, this,
            [this] { icon_->setVisible(model_.showMenuBarIcon()); });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString TrayIcon::symbolFor(const Player::State& state) {
    const bool live =
        state.kind == Player::State::Kind::playing || state.kind == Player::State::Kind::connecting;
    return live ? QStringLiteral("dot.radiowaves.left.and.right") : QStringLiteral("radio");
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
    // Trays report the icon's place poorly (none, or the corner of the screen for an embedded one);
    // the pointer that clicked it is on it.
    const QPoint pointer = QCursor::pos();
    const QRect at = icon_->geometry();
    panel_->showNear(at.contains(pointer)
                         ? at
                         : QRect(pointer - QPoint(iconSide / 2, iconSide / 2), QSize(iconSide, iconSide)));
}

void TrayIcon::updateIcon() {
    symbol_ = symbolFor(model_.player().state());
    icon_->setProperty("symbol", symbol_);
    const QColor color = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    // Trays ask for different sizes; each gets a drawing of its own size.
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64}) icon.addPixmap(Symbols::pixmap(symbol_, side, color));
    icon_->setIcon(icon);
}

}  // namespace tolvane
