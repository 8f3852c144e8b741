#include "app/AppModel.h"

namespace tolvane {

void AppModel::rebuildIndex() {
    setByID(catalog_.byID());
    recompute();
}

void AppModel::recompute() {
    ++recomputeCount_;
}

}  // namespace tolvane
