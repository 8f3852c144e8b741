#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "kit/station/Station.h"

namespace tolvane {

// One entry of the command palette: what its row shows and what it does when run. The action
// holds copies of everything it needs, so it outlives the list it came from.
struct PaletteItem {
    enum class Kind { command, station, place };

    QString id;  // unique within one list
    QString title;
    QString subtitle;  // may be empty
    QString symbol;    // shown when there is no station
    std::optional<Station> station;
    Kind kind = Kind::command;
    std::function<void()> run;
};

}  // namespace tolvane
