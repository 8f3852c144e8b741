/*
 * Lays a translucent dark sheet over its parent, shown and hidden by follow() as the model's flag
 * changes; a press only resets that flag.
 */
#include "app/views/PaletteOverlay.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/AppModel.h"

namespace tolvane {

PaletteOverlay::PaletteOverlay(AppModel& model, QWidget& parent) : QWidget(&parent), model_(model) {
    setObjectName(QStringLiteral("paletteOverlay"));
    parent.installEventFilter(this);
    setGeometry(parent.rect());
    connect(&model_, &AppModel::showPaletteChanged, this, &PaletteOverlay::follow);
    // The flag may already be set, and the signal reports only later changes.
    follow();
}

void PaletteOverlay::follow() {
    setVisible(model_.showPalette());
    if (isVisible()) raise();
}

// Returns the base result, so the parent still gets its own events.
bool PaletteOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void PaletteOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, qRound(0.18 * 255)));
}

void PaletteOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    model_.setShowPalette(false);
}

}  // namespace tolvane
