#pragma once

#include <QWidget>

namespace tolvane {

class AppModel;

// The dimmed layer over the whole window while the model's `showPalette` is set; a click on it
// closes the palette. It keeps to its parent's size.
class PaletteOverlay : public QWidget {
    Q_OBJECT

public:
    PaletteOverlay(AppModel& model, QWidget& parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void follow();

    AppModel& model_;
};

}  // namespace tolvane
