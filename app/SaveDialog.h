#pragma once

#include <QString>

#include <optional>

namespace tolvane {

// Asks the user where to save a file. platform/desktop implements it with the desktop's file
// dialog; tests answer for the user.
class SaveDialog {
public:
    struct Options {
        QString proposedName;   // the file name offered, with its suffix
        QString nameFilter;     // e.g. "CSV files (*.csv)"
        QString defaultSuffix;  // added to a name typed without one
        bool canCreateFolders = true;
    };

    virtual ~SaveDialog() = default;
    // Runs modally; the chosen path, or none when the user cancelled.
    virtual std::optional<QString> run(const Options& options) = 0;
};

}  // namespace tolvane
