#pragma once

#include <QMargins>
#include <QSize>
#include <QString>

class QWidget;

namespace tolvane {

// Where windows go on the screen the user has: how large a window may open, and whether the
// program can place a window by screen position at all.
namespace ScreenFit {

// Whether the windowing system tells a program where its windows are and lets it place them.
// Wayland does neither: positions there are the compositor's, and Qt's global positions are
// relative to the window.
bool positionsKnown(const QString& platformName);
bool positionsKnown();

// The largest size up to `wanted` whose window, with `frame` around it, fits in `available`;
// never below `minimum`, which wins where the area is smaller still.
QSize fittedSize(QSize wanted, QSize minimum, QSize available, QMargins frame);

// Shrinks a top-level window that would not fit in its screen's available area. Before the
// window manager has framed the window its frame is not known; a title bar is reserved then.
void fitToScreen(QWidget& window);

}  // namespace ScreenFit

}  // namespace tolvane
