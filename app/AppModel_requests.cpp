/*
 * Exports the song history to a file the user picks, and signals requests to open settings or big
 * mode by raising a counter, after activating the desktop if there is one.
 */
#include "app/AppModel.h"
#include "kit/base/Files.h"
#include "kit/library/HistoryExport.h"

namespace tolvane {

void AppModel::exportHistory() {
    if (!saveDialog_) return;
    SaveDialog::Options options;
    options.proposedName = tr("Tolvane Song History.csv");
    options.nameFilter = tr("CSV files (*.csv)");
    options.defaultSuffix = QStringLiteral("csv");
    options.canCreateFolders = true;
    const std::optional<QString> path = saveDialog_->run(options);
    // A dialog that yields no path ends the export with no file written and no notice.
    if (!path || path->isEmpty()) return;
    // Read after the dialog closed: songs heard while it was open are part of the file.
    const std::string csv = HistoryExport::csv(library_.history);
    if (const std::error_code error = files::writeAtomically(path->toStdString(), csv))
        postNotice(
            tr("Couldn’t save the file: %1").arg(QString::fromStdString(error.message())).toStdString());
}

void AppModel::openSettings(const std::string& tab) {
    // Stored before the counter changes, so code reacting to the counter already finds the
    // requested tab.
    settings_->setValue("settingsTab", tab);
    if (desktop_) desktop_->activate();
    // Counting up makes a repeated request a new value, say 3 to 4, where a flag already set would
    // not change.
    setSettingsRequest(settingsRequest_ + 1);
}

void AppModel::openBigMode() {
    if (desktop_) desktop_->activate();
    setBigModeRequest(bigModeRequest_ + 1);
}

}  // namespace tolvane
