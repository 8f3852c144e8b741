/*
 * Builds one button per theme into a scrolling grid and keeps the current one marked. A click only
 * writes the theme to the model; the border moves when themeChanged comes back and markCurrent
 * compares each swatch with the model's theme, so a change made elsewhere is shown too.
 */
#include "app/views/settings/ThemesTab.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/AppModel.h"
#include "app/views/settings/FormSection.h"
#include "app/views/settings/ThemeSwatch.h"
#include "app/views/toolkit/AdaptiveGridLayout.h"

namespace tolvane {

ThemesTab::ThemesTab(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("themesTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    grid_ = new AdaptiveGridLayout(minimumColumnWidth, QWIDGETSIZE_MAX, gridSpacing, gridSpacing);
    for (const Theme theme : Theme::all()) {
        auto* swatch = new ThemeSwatch(theme, content);
        connect(swatch, &ThemeSwatch::clicked, this, [this, theme] { model_.setTheme(theme); });
        grid_->addWidget(swatch);
        swatches_.append(swatch);
    }
    column->addLayout(grid_);
    column->addWidget(FormSection::note(tr("A theme colors the controls and the Big Now Playing background."),
                                        true, content));
    column->addStretch(1);
    QScrollArea* scroll = verticalScrollArea(content, this);
    scroll->setObjectName(QStringLiteral("themesScroll"));
    outer->addWidget(scroll);

    connect(&model_, &AppModel::themeChanged, this, &ThemesTab::markCurrent);
    // The signal reports only later changes, so the theme already set is marked here, once the
    // swatches exist.
    markCurrent();
}

void ThemesTab::markCurrent() {
    for (ThemeSwatch* swatch : swatches_) swatch->setCurrent(swatch->theme() == model_.theme());
}

}  // namespace tolvane
