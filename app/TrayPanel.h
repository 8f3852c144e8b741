#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace tolvane {

// The frameless popup under the tray icon that hosts one content widget (the mini player). It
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
    // Whether the panel closed in the last moment, as it does when the click that should close
    // it lands on the tray icon first.
    bool justClosed() const;

    // Runs when the application's palette changes.
    std::function<void()> onPaletteChange;

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<QWidget> content_;
    QElapsedTimer closed_;
};

}  // namespace tolvane
