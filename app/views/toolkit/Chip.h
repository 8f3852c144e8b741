#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

namespace tolvane {

// A capsule-shaped toggle or tag button: an optional symbol, the title (verbatim, one line) and,
// when removable, an "xmark". Selected chips are filled and outlined in the tint. The owner
// decides `selected`; a click runs the action (and emits clicked()) without changing it.
class Chip : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 4;
    static constexpr int gap = 4;

    Chip(const QString& title, const QString& symbol, bool selected, bool removable,
         std::function<void()> action = {}, QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    // Empty: no symbol.
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    bool isRemovable() const { return removable_; }
    void setRemovable(bool removable);

    // The side of the symbols: the small image scale of the callout font.
    int symbolSide() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override {}
    void changeEvent(QEvent* event) override;

private:
    void refreshAccessibility();

    QString title_;
    QString symbol_;
    bool removable_ = false;
};

}  // namespace tolvane
