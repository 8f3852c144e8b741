/*
 * Raises the active window, then blocks in a message box over it until dismissed; with no active
 * window the box has no parent.
 */
#include "AlertPresenter.h"

#include <QApplication>
#include <QMessageBox>

namespace tolvane {

void MessageBoxAlertPresenter::showInfoAlert(const QString& message, const QString& information) {
    QWidget* parent = QApplication::activeWindow();
    if (parent) {
        parent->raise();
        parent->activateWindow();
    }
    QMessageBox box(QMessageBox::Information, QString(), message, QMessageBox::Ok, parent);
    // Otherwise Qt guesses the format and may render markup in the message.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(information);
    box.exec();
}

}  // namespace tolvane
