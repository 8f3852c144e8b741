#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace tolvane {

class AppModel;

// What closing the program's last window does: it quits, unless the tray icon is on and the desktop
// has a tray to show it in. Without a tray an icon would leave a program nobody can reach.
// Watches the close of every window of the application.
class LastWindowRule : public QObject {
    Q_OBJECT

public:
    // `model` may be null: then closing the last window quits.
    LastWindowRule(const AppModel* model, std::function<bool()> trayAvailable, std::function<void()> quit,
                   QObject* parent = nullptr);
    ~LastWindowRule() override;

    bool quitsOnLastWindow() const;
    // Whether `widget` is a window of its own that keeps the program open while shown; popups,
    // tool windows and the tray's panel do not.
    static bool keepsProgramOpen(const QWidget& widget);
    static int openWindows();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check();

    const AppModel* model_;
    std::function<bool()> trayAvailable_;
    std::function<void()> quit_;
    bool checkPending_ = false;
};

}  // namespace tolvane
