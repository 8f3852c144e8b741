/*
 * Shows one content widget in a frameless window sized to fit it, beside an anchor or wherever the
 * window system puts it. The window type is fixed at construction: a popup closes itself on an
 * outside click, while a plain window is hidden by changeEvent() when it loses the focus. Each
 * hide restarts a timer that justClosed() reads, so a click that closed the panel can be kept from
 * reopening it.
 */
#include "app/views/shell/TrayPanel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "app/views/toolkit/ScreenFit.h"

namespace tolvane {

namespace {

constexpr int gap = 4;
constexpr qint64 reopenGuardMs = 250;

}  // namespace

TrayPanel::TrayPanel(QWidget* parent)
    : QWidget(parent, (ScreenFit::positionsKnown() ? Qt::Popup : Qt::Window) | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("trayPanel"));
    setProperty("tolvanePanel", true);
    setWindowTitle(QStringLiteral("Tolvane"));
    setAccessibleName(QStringLiteral("Tolvane"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TrayPanel::setContent(QWidget* content) {
    if (content == content_) return;
    delete content_;
    content_ = content;
    if (content_) layout()->addWidget(content_);
}

void TrayPanel::showNear(const QRect& anchor) {
    adjustSize();
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(anchor.topLeft(), size());
    // Under the icon when there is room, as on a bar at the top; else above it.
    int y = anchor.bottom() + gap;
    // With an anchor from 1050 to 1071, a height of 300 and an area ending at 1039, 1071 + 4 + 300
    // is too low, so y becomes 1050 - 4 - 300 = 746; the clamp below then lifts it to 740.
    if (y + height() > area.bottom()) y = anchor.top() - gap - height();
    int x = anchor.center().x() - width() / 2;
    // The inner max keeps the upper bound from dropping under the lower one, which std::clamp
    // forbids; a panel wider than the area starts at its left edge.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - width() + 1));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - height() + 1));
    move(x, y);
    show();
    raise();
    activateWindow();
}

void TrayPanel::showAlone() {
    adjustSize();
    show();
    raise();
    activateWindow();
}

bool TrayPanel::justClosed() const {
    return closed_.isValid() && closed_.elapsed() < reopenGuardMs;
}

void TrayPanel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TrayPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    closed_.start();
}

void TrayPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A popup closes on a click elsewhere by itself; a window of its own when it loses the focus.
    if (event->type() == QEvent::ActivationChange && windowType() != Qt::Popup && isVisible() &&
        !isActiveWindow())
        hide();
}

}  // namespace tolvane
