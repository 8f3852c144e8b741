#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace tolvane {

class LogoCache;

// Paints a row of the command palette: the icon (the station's, else the item's symbol), the title
// and subtitle, and on the selected row the accent background and the "return" glyph.
class PaletteRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int iconWidth = 26;
    static constexpr int spacing = 10;
    static constexpr int paddingX = 14;
    static constexpr int paddingY = 7;
    static constexpr int marginX = 6;
    static constexpr int radius = 8;

    PaletteRowDelegate(LogoCache* logos, bool offline, QObject* parent = nullptr);

    // The row's height: with or without a subtitle.
    static int rowHeight(const QFont& body, bool withSubtitle);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPointer<LogoCache> logos_;
    bool offline_;
};

}  // namespace tolvane
