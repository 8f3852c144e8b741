#pragma once

#include <QList>
#include <QWidget>

namespace tolvane {

class AdaptiveGridLayout;
class AppModel;
class ThemeSwatch;

// The settings window's Themes tab: a swatch per theme, in the themes' order; clicking one makes
// it the model's theme.
class ThemesTab : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 20;
    static constexpr int spacing = 14;
    static constexpr int minimumColumnWidth = 150;
    static constexpr int gridSpacing = 12;

    explicit ThemesTab(AppModel& model, QWidget* parent = nullptr);

    const QList<ThemeSwatch*>& swatches() const { return swatches_; }
    AdaptiveGridLayout& grid() const { return *grid_; }

private:
    void markCurrent();

    AppModel& model_;
    QList<ThemeSwatch*> swatches_;
    AdaptiveGridLayout* grid_;
};

}  // namespace tolvane
