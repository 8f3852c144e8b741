/*
 * Draws a theme as a button with a gradient, an accent dot and a title, and tells assistive
 * technology whether it is the current one. The first swatch made installs a factory that wraps
 * swatches in SwatchAccessible, which reads isCurrent and turns a press action into click().
 * setCurrent stores the flag, asks for a repaint and announces the change. sizeHint and paintEvent
 * share the same height and spacing constants, so the title has its room below the gradient.
 */
#include "app/views/settings/ThemeSwatch.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "app/views/toolkit/TextStyle.h"

namespace tolvane {

namespace {

// Tells assistive technology which swatch is the current theme (the "selected" state).
class SwatchAccessible : public QAccessibleWidget {
public:
    explicit SwatchAccessible(ThemeSwatch* swatch) : QAccessibleWidget(swatch, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Set on every swatch, so one that is not current is reported as selectable but not
        // selected.
        state.selectable = true;
        state.selected = swatch()->isCurrent();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) swatch()->click();
    }

private:
    ThemeSwatch* swatch() const { return static_cast<ThemeSwatch*>(widget()); }
};

QAccessibleInterface* swatchAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String(ThemeSwatch::staticMetaObject.className()))
        if (auto* swatch = qobject_cast<ThemeSwatch*>(object)) return new SwatchAccessible(swatch);
    // Null tells Qt that this factory does not handle the object, so it goes on to others.
    return nullptr;
}

}  // namespace

ThemeSwatch::ThemeSwatch(Theme theme, QWidget* parent) : QAbstractButton(parent), theme_(theme) {
    // A function-local static runs its initialiser once, so further swatches do not install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&swatchAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("theme-") + theme.rawValue());
    setText(theme.title());
    setAccessibleName(theme.title());
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThemeSwatch::setCurrent(bool current) {
    // Setting the same value again neither repaints nor announces anything.
    if (current_ == current) return;
    current_ = current;
    update();
    QAccessible::State changed;
    // Marks which state changed, not its new value, so it is true also when the swatch stops being
    // current. The new value is read through state().
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QColor ThemeSwatch::borderColor() const {
    return current_ ? theme_.accent() : QColor(Qt::transparent);
}

QSize ThemeSwatch::sizeHint() const {
    const QFontMetrics metrics(TextStyle::font(TextStyle::Style::body, font()));
    return {150, swatchHeight + titleSpacing + metrics.height()};
}

QSize ThemeSwatch::minimumSizeHint() const {
    return {60, sizeHint().height()};
}

void ThemeSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF swatch(0, 0, width(), swatchHeight);
    QPainterPath shape;
    shape.addRoundedRect(swatch, radius, radius);
    const auto colors = theme_.gradient();
    QLinearGradient gradient(swatch.topLeft(), swatch.bottomRight());
    gradient.setColorAt(0, colors[0]);
    gradient.setColorAt(1, colors[1]);
    p.fillPath(shape, gradient);

    p.setPen(Qt::NoPen);
    p.setBrush(theme_.accent());
    // Sits in the lower left corner, dotInset away from both edges.
    p.drawEllipse(QRectF(dotInset, swatchHeight - dotInset - dotSize, dotSize, dotSize));

    // Drawn inside the shape: the stroke is centred on a path inset by half its width.
    const qreal half = borderWidth / 2.0;
    QPainterPath border;
    // A border 3 wide runs on a path inset by 1.5 and covers 0 to 3. The smaller radius keeps its
    // outer edge on the shape's own curve.
    border.addRoundedRect(swatch.adjusted(half, half, -half, -half), radius - half, radius - half);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(borderColor(), borderWidth));
    p.drawPath(border);

    if (hasFocus()) {
        QPen focus(palette().color(QPalette::Highlight), 1, Qt::DotLine);
        // The brush is still empty from the border, so the focus ring is only stroked and does not
        // cover the gradient.
        p.setPen(focus);
        p.drawPath(shape);
    }

    p.setFont(TextStyle::font(TextStyle::Style::body, font()));
    p.setPen(palette().color(QPalette::WindowText));
    const QRect title(0, swatchHeight + titleSpacing, width(), height() - swatchHeight - titleSpacing);
    p.drawText(title, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
}

}  // namespace tolvane
