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
        // A failed save leaves the previous file whole; the next library change schedules another.
        static_cast<void>(libraryStore_.save(library_));
    });
}

void AppModel::saveLibraryNow() {
    if (!persist_) return;
    static_cast<void>(libraryStore_.save(library_));
}

}  // namespace tolvane
