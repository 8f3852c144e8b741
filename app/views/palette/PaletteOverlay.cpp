#include "app/views/palette/PaletteOverlay.h"

#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/AppModel.h"
#include "app/views/palette/CommandPalette.h"
#include "app/views/toolkit/LogoCache.h"

namespace tolvane {

namespace {

constexpr qreal dimOpacity = 0.18;
// The palette's drop shadow: black at 0.3, blurred over 30 points, 12 points down.
constexpr qreal shadowOpacity = 0.3;
constexpr int shadowBlur = 30;
constexpr int shadowOffset = 12;
constexpr qreal shadowRadius = 14;

}  // namespace

PaletteOverlay::PaletteOverlay(AppModel& model, QWidget& parent, LogoCache* logos)
    : QWidget(&parent), model_(model), logos_(logos) {
    setObjectName(QStringLiteral("paletteOverlay"));
    parent.installEventFilter(this);
    setGeometry(parent.rect());
    connect(&model_, &AppModel::showPaletteChanged, this, &PaletteOverlay::follow);
    // While the palette is open nothing behind it takes the keyboard: not a shortcut that focuses a
    // field, nor a click that gets past the dimmed layer. The menu bar stays reachable.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!palette_ || !isVisible() || !now || now->window() != window()) return;
        if (palette_->isAncestorOf(now) || qobject_cast<QMenuBar*>(now)) return;
        palette_->focusField();
    });
    follow();
}

CommandPalette* PaletteOverlay::commandPalette() const {
    return palette_;
}

void PaletteOverlay::follow() {
    if (!model_.showPalette()) {
        // The close usually comes from inside the palette's own key or click handler.
        if (palette_) palette_->retire();
        palette_ = nullptr;
        hide();
        return;
    }
    if (!palette_) {
        palette_ = new CommandPalette(model_, logos_.data(), this);
        palette_->installEventFilter(this);
        place();
        palette_->show();
    }
    show();
    raise();
    palette_->focusField();
}

void PaletteOverlay::place() {
    if (palette_) palette_->move((width() - palette_->width()) / 2, paletteTop);
}

bool PaletteOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    } else if (watched == palette_ && event->type() == QEvent::Resize) {
        place();
        update();  // the shadow follows the panel's height
    }
    return QWidget::eventFilter(watched, event);
}

void PaletteOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, qRound(dimOpacity * 255)));
    if (!palette_ || !palette_->isVisible()) return;
    // Rings of falling strength around the panel stand in for a blurred shadow. Each ring is
    // filled on its own, so no pixel is blended more than once.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF panel = QRectF(palette_->geometry()).translated(0, shadowOffset);
    constexpr int steps = 15;
    const auto outline = [&](int step) {
        const qreal grow = shadowBlur * qreal(step) / steps;
        QPainterPath path;
        path.addRoundedRect(panel.adjusted(-grow / 2, -grow / 3, grow / 2, grow / 2), shadowRadius + grow / 2,
                            shadowRadius + grow / 2);
        return path;
    };
    const qreal strength = shadowOpacity / steps;
    QPainterPath inner = outline(0);
    p.fillPath(inner, QColor::fromRgbF(0, 0, 0, strength * steps));
    for (int i = 1; i <= steps; ++i) {
        QPainterPath outer = outline(i);
        QPainterPath ring = outer;
        ring.addPath(inner);
        ring.setFillRule(Qt::OddEvenFill);
        p.fillPath(ring, QColor::fromRgbF(0, 0, 0, strength * (steps - i + 1)));
        inner = std::move(outer);
    }
}

void PaletteOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    model_.setShowPalette(false);
}

}  // namespace tolvane
