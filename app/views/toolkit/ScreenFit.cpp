/*
 * Works out how large a window may be and shrinks one that is larger. fitToScreen() gathers the
 * live screen, frame and window values and leaves the arithmetic to fittedSize(), which depends on
 * its arguments alone.
 */
#include "app/views/toolkit/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace tolvane::ScreenFit {

bool positionsKnown(const QString& platformName) {
    // Matching the prefix also covers platform names such as "wayland-egl".
    return !platformName.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

bool positionsKnown() {
    return positionsKnown(QGuiApplication::platformName());
}

QSize fittedSize(QSize wanted, QSize minimum, QSize available, QMargins frame) {
    const int width = available.width() - frame.left() - frame.right();
    const int height = available.height() - frame.top() - frame.bottom();
    // The minimum is applied last so that it wins. Wanting 1400×900 in 1280×720 with a frame of 30
    // on top and a minimum of 800×600 gives 1280×690.
    return QSize(std::max(minimum.width(), std::min(wanted.width(), width)),
                 std::max(minimum.height(), std::min(wanted.height(), height)));
}

void fitToScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen || window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    // A frameless window really has no margins, so nothing is reserved for it.
    if (frame.isNull() && !window.windowFlags().testFlag(Qt::FramelessWindowHint))
        frame.setTop(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
    const QSize fitted =
        fittedSize(window.size(), window.minimumSize(), screen->availableGeometry().size(), frame);
    if (fitted != window.size()) window.resize(fitted);
}

}  // namespace tolvane::ScreenFit
