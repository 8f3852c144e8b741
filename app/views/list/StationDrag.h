#pragma once

#include <QString>

#include <string>
#include <vector>

class QMimeData;

namespace tolvane {

// Stations dragged between our views: one identifier per line, under our own type and as plain
// text for other programs.
class StationDrag {
public:
    static inline const QString mimeType = QStringLiteral("application/x-tolvane-station-ids");
    // Any program can offer either type, so both are read within these bounds: room for every
    // station of the catalog with some to spare, and no more.
    static constexpr qsizetype byteLimit = 1024 * 1024;
    static constexpr size_t idLimit = 20000;

    static bool canDecode(const QMimeData& data);
    // The non-empty trimmed lines; empty for data that is not a plausible list of identifiers.
    static std::vector<std::string> stationIDs(const QMimeData& data);
    static void encode(QMimeData& data, const std::vector<std::string>& ids);
};

}  // namespace tolvane
