#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace tolvane {

// The frameless panel of the tray icon that hosts one content widget (the mini player). Where the
// program can place windows it is a popup under the icon; on Wayland, where neither the icon's nor
// the pointer's place is known, it is a small window of its own that the compositor places. Either
// closes when the user clicks elsewhere or presses Escape.
class TrayPanel : public QWidget {
    Q_OBJECT

public:
    explicit TrayPanel(QWidget* parent = nullptr);

    // Takes `content`, which replaces (and deletes) the one before; null leaves the panel empty.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Shows the panel beside `anchor` (global coordinates), inside the anchor's screen.
    void showNear(const QRect& anchor);
    // Shows the panel where the window system puts it.
    void showAlone();
    // Whether the panel closed in the last moment, as it does when the click that should close
    // it lands on the tray icon first.
    bool justClosed() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<QWidget> content_;
    QElapsedTimer closed_;
};

}  // namespace tolvane
