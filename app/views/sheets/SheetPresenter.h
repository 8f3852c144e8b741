#pragma once

#include <QObject>
#include <QPointer>

#include "app/views/sheets/NameSheet.h"

namespace tolvane {

class AppModel;

// Shows the naming sheet that the model's `sheet` asks for over `window`: a kind of another
// identity replaces the sheet shown, and a closed sheet clears the request.
class SheetPresenter : public QObject {
    Q_OBJECT

public:
    SheetPresenter(AppModel& model, QWidget& window);

    NameSheet* current() const { return sheet_; }

private:
    void follow();

    AppModel& model_;
    QWidget& window_;
    QPointer<NameSheet> sheet_;
};

}  // namespace tolvane
