#pragma once

#include <QTimer>
#include <QWidget>

namespace tolvane {

// A small spinning arc for work of unknown length, `side` pixels square. Turns only while it is
// visible, and stands still when animations are off.
class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    explicit BusyIndicator(int side = 14, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {side_, side_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool isSpinning() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int side_;
    int angle_ = 0;
    QTimer timer_;
};

}  // namespace tolvane
