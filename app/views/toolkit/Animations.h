#pragma once

namespace tolvane {

// Whether views animate their changes (fades, eased transitions). Tests switch animations off so
// that every change applies at once.
class Animations {
public:
    static bool enabled();
    static void setEnabled(bool enabled);
};

}  // namespace tolvane
