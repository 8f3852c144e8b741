#include <QPointer>

#include "app/AppModel.h"

namespace tolvane {

void AppModel::postNotice(std::string text) {
    setNotice(std::move(text));
    if (!noticeTask_) noticeTask_ = makeTimer();
    // The timer belongs to the model, so a model that is gone clears nothing; starting it again
    // replaces the waiting clear.
    noticeTask_->start(noticeDuration, [this] { setNotice(std::nullopt); });
}

void AppModel::scheduleSave() {
    if (!persist_) return;
    if (!saveTask_) saveTask_ = makeTimer();
    saveTask_->start(saveDelay, [this] {
        try {
            libraryStore_.save(library_);
        } catch (const std::exception&) {
            // The next library change schedules another save.
        }
    });
}

void AppModel::saveLibraryNow() {
    if (!persist_) return;
    try {
        libraryStore_.save(library_);
    } catch (const std::exception&) {
    }
}

}  // namespace tolvane
