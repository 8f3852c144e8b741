#pragma once

#include "app/interfaces/SaveDialog.h"

namespace tolvane {

// The save dialog through QFileDialog: the desktop's own (a portal where there is one), else Qt's.
class QtSaveDialog : public SaveDialog {
public:
    std::optional<QString> run(const Options& options) override;
};

}  // namespace tolvane
