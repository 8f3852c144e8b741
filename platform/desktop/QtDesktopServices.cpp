/*
 * Opens links, replaces the clipboard's text and brings a window forward through Qt's
 * application-wide objects, so a QGuiApplication must exist before any of it is called.
 */
#include "platform/desktop/QtDesktopServices.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QWindow>

namespace tolvane {

bool QtDesktopServices::openCheckedUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void QtDesktopServices::copyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void QtDesktopServices::activate(QWindow* window) {
    // A window given by the caller wins, then the focused one, then the first visible top-level
    // window that is neither a popup nor a tooltip.
    if (!window) window = QGuiApplication::focusWindow();
    if (!window) {
        for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
            if (candidate->isVisible() && candidate->type() != Qt::Popup &&
                candidate->type() != Qt::ToolTip) {
                window = candidate;
                break;
            }
        }
    }
    if (!window) return;
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    if (!window->isVisible()) window->show();
    window->raise();
    // Wayland compositors may decline to move focus to us; the window is still raised.
    window->requestActivate();
}

}  // namespace tolvane
