/*
 * Builds a flat, fixed-height QFrame that `parent` owns; with a null parent the caller must delete
 * it.
 */
#include "app/views/toolkit/Divider.h"

#include <QFrame>

namespace tolvane {

QFrame* makeDivider(QWidget* parent) {
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    // A Plain frame is drawn in the foreground colour, so this role colours the line.
    divider->setForegroundRole(QPalette::Mid);
    return divider;
}

}  // namespace tolvane
