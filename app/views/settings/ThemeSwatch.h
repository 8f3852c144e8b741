#pragma once

#include <QAbstractButton>

#include "app/Theme.h"

namespace tolvane {

// A theme's button in the Themes tab: its gradient with its accent dot, the accent border when
// it is the current theme, and its title below.
class ThemeSwatch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int swatchHeight = 70;
    static constexpr qreal radius = 10;
    static constexpr int dotSize = 18;
    static constexpr int dotInset = 8;
    static constexpr int borderWidth = 3;
    static constexpr int titleSpacing = 6;

    explicit ThemeSwatch(Theme theme, QWidget* parent = nullptr);

    Theme theme() const { return theme_; }
    bool isCurrent() const { return current_; }
    void setCurrent(bool current);
    // The border's colour: the accent when current, else fully transparent.
    QColor borderColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme theme_;
    bool current_ = false;
};

}  // namespace tolvane
