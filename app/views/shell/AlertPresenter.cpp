/*
 * Runs a modal message box over the active window, if there is one, and returns once it is closed.
 */
#include "AlertPresenter.h"

#include <QApplication>
#include <QMessageBox>

#include "app/interfaces/DesktopServices.h"

namespace tolvane {

void MessageBoxAlertPresenter::showInfoAlert(const QString& message, const QString& information) {
    QWidget* parent = QApplication::activeWindow();
    if (parent) {
        parent->raise();
        parent->activateWindow();
    }
    QMessageBox box(QMessageBox::Information, QString(), message, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(information);
    // exec blocks, so the activation is queued to run in its event loop, after the box is shown.
    if (desktop_)
        QMetaObject::invokeMethod(
            &box, [this, &box] { desktop_->activate(box.windowHandle()); }, Qt::QueuedConnection);
    box.exec();
}

}  // namespace tolvane
