#pragma once

#include <QPointer>
#include <QWidget>

namespace tolvane {

class AppModel;
class CommandPalette;
class LogoCache;

// The dimmed layer over the whole window while the model's `showPalette` is set, with a fresh
// command palette at its top centre each time it opens; a click on the layer closes the palette.
// It keeps to its parent's size.
class PaletteOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int paletteTop = 70;

    // `logos` may be null: the palette then shows monograms for stations.
    PaletteOverlay(AppModel& model, QWidget& parent, LogoCache* logos = nullptr);

    // The open palette; none while closed.
    CommandPalette* commandPalette() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void follow();
    void place();

    AppModel& model_;
    QPointer<LogoCache> logos_;
    QPointer<CommandPalette> palette_;
};

}  // namespace tolvane
