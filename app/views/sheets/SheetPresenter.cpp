/*
 * Keeps one dialog in step with the model's optional sheet request. follow runs at the start and
 * on sheetChanged: a request with the same id updates the open dialog, another id or none closes
 * it, and a remaining request opens a new one.
 */
#include "app/views/sheets/SheetPresenter.h"

#include "app/AppModel.h"
#include "app/views/sheets/NameSheet.h"

namespace tolvane {

SheetPresenter::SheetPresenter(AppModel& model, QWidget& window)
    : QObject(&window), model_(model), window_(window) {
    connect(&model_, &AppModel::sheetChanged, this, &SheetPresenter::follow);
    follow();
}

void SheetPresenter::follow() {
    const std::optional<SheetKind>& kind = model_.sheet();
    if (sheet_ && kind && sheet_->kind().id() == kind->id()) {
        sheet_->setKind(*kind);
        return;
    }
    if (sheet_) {
        // The replaced sheet goes without touching the request that replaced it.
        NameSheet* old = sheet_;
        sheet_ = nullptr;
        // Must come before reject, which emits finished and would run the handler connected below.
        old->disconnect(this);
        old->reject();
        old->deleteLater();
    }
    if (!kind) return;
    auto* sheet = new NameSheet(*kind, model_, &window_);
    sheet_ = sheet;
    const std::string id = kind->id();
    connect(sheet, &QDialog::finished, this, [this, sheet, id] {
        // Only the sheet of the current request clears it.
        if (model_.sheet() && model_.sheet()->id() == id) model_.setSheet(std::nullopt);
        if (sheet_ == sheet) sheet_ = nullptr;
        sheet->deleteLater();
    });
    sheet->open();
}

}  // namespace tolvane
