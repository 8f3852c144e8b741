#pragma once

class QFrame;
class QWidget;

namespace tolvane {

// The one-pixel horizontal line that parts a window's regions, in the palette's Mid colour.
QFrame* makeDivider(QWidget* parent);

}  // namespace tolvane
