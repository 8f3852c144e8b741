/*
 * Reads stations.json from the folder TOLVANE_RESOURCE_SOURCE_DIR names and decodes it on the
 * first call; later calls return the same vector, and a file that cannot be read ends the test
 * process through qFatal.
 */
#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

#include "kit/base/Files.h"
#include "kit/base/KitJSON.h"
#include "kit/station/StationJSON.h"

namespace testpeers {

// The station snapshot the program ships, decoded once.
inline const std::vector<tolvane::Station>& snapshotStations() {
    static const std::vector<tolvane::Station> stations = [] {
        std::string bytes;
        const std::string path = std::string(TOLVANE_RESOURCE_SOURCE_DIR) + "/stations.json";
        if (tolvane::files::readFile(path, bytes)) qFatal("cannot read %s", path.c_str());
        return tolvane::decodeStations(tolvane::KitJSON::padded(bytes));
    }();
    return stations;
}

}  // namespace testpeers
