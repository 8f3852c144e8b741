#pragma once

#include <QTimer>
#include <QWidget>

namespace tolvane {

// An indeterminate progress indicator at the small control size: an arc that turns while it is on
// screen (and stands still when animations are off).
class ProgressSpinner : public QWidget {
    Q_OBJECT

public:
    static constexpr int size = 16;

    explicit ProgressSpinner(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {size, size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int angle_ = 0;
};

}  // namespace tolvane
