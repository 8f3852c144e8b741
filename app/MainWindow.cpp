#include "app/MainWindow.h"

namespace tolvane {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("main");
    // The product name as plain text, never translated.
    setWindowTitle(QStringLiteral("Tolvane"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);
}

}  // namespace tolvane
