#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace updatebanner {

// Keeps the application's windows in the order they were last activated, front first, and
// gives each a number of its own.
class WindowTracker : public QObject {
    Q_OBJECT

public:
    static WindowTracker& instance();

    // Top-level windows, most recently activated first, then the others in creation order.
    QList<QWidget*> orderedWindows();
    // The most recently activated window that can become main.
    QWidget* mainWindow();
    int number(QWidget* window);

    static bool canBecomeMain(const QWidget* window);
    static bool isPanel(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowTracker();
    void prune();

    QList<QPointer<QWidget>> order_;
    int nextNumber_ = 1;
};

}  // namespace updatebanner
