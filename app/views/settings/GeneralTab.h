#pragma once

#include <QWidget>

#include "kit/directory/Catalog.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace tolvane {

class AppModel;
class DesktopServices;
class BusyIndicator;

// The settings window's General tab: the model's three switches and the state of the station
// list, with its update and hidden-stations buttons. Keeps nothing of its own.
class GeneralTab : public QWidget {
    Q_OBJECT

public:
    GeneralTab(AppModel& model, DesktopServices* desktop, QWidget* parent = nullptr);

    // The "Updated" row's value for `catalog`.
    static QString updateText(const Catalog& catalog);

    QCheckBox* menuBarSwitch() const { return menuBar_; }
    QCheckBox* explicitSwitch() const { return explicit_; }
    QCheckBox* matchingSwitch() const { return matching_; }
    QLabel* stationCount() const { return count_; }
    QLabel* updated() const { return updated_; }
    QPushButton* updateButton() const { return update_; }
    BusyIndicator* spinner() const { return spinner_; }
    QPushButton* hiddenButton() const { return hidden_; }

private:
    void readSwitches();
    void readCatalog();
    void readRefreshing();
    void readHidden();
    void showHidden();

    AppModel& model_;
    DesktopServices* desktop_;
    QCheckBox* menuBar_;
    QCheckBox* explicit_;
    QCheckBox* matching_;
    QLabel* count_;
    QLabel* updated_;
    QPushButton* update_;
    BusyIndicator* spinner_;
    QPushButton* hidden_;
};

}  // namespace tolvane
