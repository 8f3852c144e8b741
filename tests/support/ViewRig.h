#pragma once

// The model rig for the tests of the main window's views, with a small catalog fetched now.

#include <optional>
#include <string>
#include <vector>

#include "ModelRig.h"
#include "Stations.h"

namespace testpeers {

struct ViewRig : ModelRig {
    // Stations "s1" … "s<count>" named "Station 1" …, fetched from the directory at `fetched`.
    static tolvane::Catalog smallCatalog(int count, const tolvane::Date& fetched) {
        std::vector<tolvane::Station> stations;
        for (int i = 1; i <= count; ++i)
            stations.push_back(station("s" + std::to_string(i), "Station " + std::to_string(i)));
        return tolvane::Catalog(std::move(stations), fetched, tolvane::Catalog::Source::directory);
    }

    tolvane::AppModel& make(bool persist = false) {
        tolvane::AppModel& m = ModelRig::make(persist);
        m.setCatalog(smallCatalog(12, clock.now()));
        m.rebuildIndex();
        return m;
    }
};

}  // namespace testpeers
