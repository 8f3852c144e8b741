#pragma once

#include <QString>

namespace tolvane {

// Shows a plain informational alert with one "OK" button and waits until it is dismissed.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void showInfoAlert(const QString& message, const QString& information) = 0;
};

// The alert as a modal message box over the application's active window.
class MessageBoxAlertPresenter : public AlertPresenter {
public:
    void showInfoAlert(const QString& message, const QString& information) override;
};

}  // namespace tolvane
