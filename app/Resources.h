#pragma once

#include <QString>

namespace tolvane {

// The folder of the program's resources: share/tolvane beside the executable's bin/ folder,
// both in the build tree and when installed. TOLVANE_RESOURCES overrides it.
QString resourceDir();

// The path of one resource, or an empty text when it does not exist.
QString resourcePath(const QString& name);

}  // namespace tolvane
