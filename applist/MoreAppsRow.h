#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QUrl>

class QLabel;

namespace tolvane::moreapps {

// One clickable row of the list: tile, name and detail, arrow. For assistive technology it is a
// single link whose name and description are set by its owner; its labels are not exposed.
class MoreAppsRow : public QAbstractButton {
    Q_OBJECT

public:
    MoreAppsRow(const QString& symbol, const QColor& tileColor, const QColor& arrowColor,
                const QString& title, const QString& detail, QUrl link, QWidget* parent = nullptr);

    const QUrl& link() const { return link_; }
    // The symbol the tile shows: the one asked for, or "app.fill" when the package has none.
    const QString& tileSymbol() const { return tileSymbol_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    static void installAccessibility();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateArt();
    void updateColors();

    QString tileSymbol_;
    QColor tileColor_;
    QColor arrowColor_;
    QUrl link_;
    QLabel* tile_;
    QLabel* title_;
    QLabel* detail_;
    QLabel* arrow_;
};

QColor tintColor(const QString& name);

}  // namespace tolvane::moreapps
