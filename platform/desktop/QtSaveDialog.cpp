/*
 * Asks for a path to save to in a modal dialog that starts in the documents folder; a cancelled
 * dialog and an empty choice both give no path.
 */
#include "platform/desktop/QtSaveDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>

namespace tolvane {

std::optional<QString> QtSaveDialog::run(const Options& options) {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(options.nameFilter);
    // With "txt" as the suffix, a typed "list" comes back as "list.txt".
    dialog.setDefaultSuffix(options.defaultSuffix);
    dialog.setOption(QFileDialog::ReadOnly, !options.canCreateFolders);
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.selectFile(options.proposedName);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return files.front();
}

}  // namespace tolvane
