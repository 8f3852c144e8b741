/*
 * Builds a sheet's identity text from its case, adding the target for the two renames so that
 * sheets for different targets stay distinct.
 */
#include "app/Section.h"

namespace tolvane {

std::string SheetKind::id() const {
    switch (kind) {
        case Kind::newFolder:
            return "newFolder";
        case Kind::renameFolder:
            return "renameFolder-" + target.text();
        case Kind::renameCollection:
            return "renameCollection-" + target.text();
        case Kind::saveCollection:
            return "saveCollection";
    }
    return {};
}

}  // namespace tolvane
