#pragma once

#include <QMainWindow>

namespace tolvane {

// The main window "main": the station browser.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 980;
    static constexpr int minimumHeight = 600;
    static constexpr int defaultWidth = 1280;
    static constexpr int defaultHeight = 820;

    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace tolvane
