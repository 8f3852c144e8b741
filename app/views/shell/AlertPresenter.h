#pragma once

#include <QString>

namespace tolvane {

// Shows a plain informational alert with one "OK" button and waits until it is dismissed.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void showInfoAlert(const QString& message, const QString& information) = 0;
};

class DesktopServices;

// The alert as a modal message box over the application's active window. It brings the program
// forward with it, since it may come after a wait, while the user works in another program.
class MessageBoxAlertPresenter : public AlertPresenter {
public:
    explicit MessageBoxAlertPresenter(DesktopServices* desktop = nullptr) : desktop_(desktop) {}
    void showInfoAlert(const QString& message, const QString& information) override;

private:
    DesktopServices* desktop_;
};

}  // namespace tolvane
