/*
 * Measures and draws the rows of the palette: an icon, a title, an optional subtitle and, on the
 * selected row, a return symbol. Row height and painting use the same fonts, gap and paddings, so
 * a change to one has to be made in the other or text will be cut off or sit unevenly. Painting
 * takes the whole entry from the list model, since the station itself is not offered through a
 * role.
 */
#include "app/views/palette/PaletteRowDelegate.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/views/palette/PaletteListModel.h"
#include "app/views/toolkit/LogoCache.h"
#include "app/views/toolkit/StationIcon.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

namespace {

constexpr int symbolSize = 18;
constexpr int returnSize = 14;
constexpr int lineGap = 1;
constexpr qreal subtitleOpacity = 0.7;

}  // namespace

PaletteRowDelegate::PaletteRowDelegate(LogoCache* logos, bool offline, QObject* parent)
    : QStyledItemDelegate(parent), logos_(logos), offline_(offline) {}

// The taller of icon and text decides, with padding above and below. A title 17 high with a
// subtitle 13 high makes a text of 17 + 1 + 13 = 31.
int PaletteRowDelegate::rowHeight(const QFont& body, bool withSubtitle) {
    int text = QFontMetrics(body).height();
    if (withSubtitle)
        text += lineGap + QFontMetrics(TextStyle::font(TextStyle::Style::caption, body)).height();
    return std::max(iconWidth, text) + 2 * paddingY;
}

QSize PaletteRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool withSubtitle = !index.data(PaletteListModel::SubtitleRole).toString().isEmpty();
    return {option.rect.width(), rowHeight(option.font, withSubtitle)};
}

void PaletteRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The view must use the list model directly; with a proxy model between them the cast fails
    // and the row stays blank.
    const auto* rows = qobject_cast<const PaletteListModel*>(index.model());
    if (!rows) return;
    const PaletteItem& item = rows->item(index.row());
    const bool selected = index.row() == rows->selectedRow();
    const QColor tint = Tint::color(option.palette);
    // The selected row is filled with the tint, so its text and symbols turn white to stand out.
    const QColor ink = selected ? QColor(Qt::white) : option.palette.color(QPalette::Text);
    // Symbols are requested at the device's pixel ratio to stay sharp on dense screens.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF background = QRectF(option.rect).adjusted(marginX, 0, -marginX, 0);
    if (selected) {
        QPainterPath shape;
        shape.addRoundedRect(background, radius, radius);
        p->fillPath(shape, tint);
    }
    const QRect inner = option.rect.adjusted(marginX + paddingX, paddingY, -(marginX + paddingX), -paddingY);
    const int cy = inner.center().y();

    const QRect icon(inner.left(), cy - iconWidth / 2, iconWidth, iconWidth);
    if (item.station) {
        StationIcon::paint(*p, icon, *item.station, logos_.data(), offline_);
    } else {
        const QPixmap symbol =
            Symbols::pixmap(item.symbol, symbolSize, selected ? QColor(Qt::white) : tint, dpr);
        // QRect::center() rounds down for even sizes, and the 1 makes up for it. In a box 32 wide
        // at 0 the centre is 15, so the 18 wide symbol starts at 7 and leaves 7 on either side.
        p->drawPixmap(icon.center().x() - symbolSize / 2 + 1, cy - symbolSize / 2 + 1, symbol);
    }

    int right = inner.right();
    if (selected) {
        p->setOpacity(subtitleOpacity);
        // QRect::right() is the last column inside the rectangle, hence the 1 that makes the
        // symbol end exactly there.
        p->drawPixmap(right - returnSize + 1, cy - returnSize / 2,
                      Symbols::pixmap(QStringLiteral("return"), returnSize, ink, dpr));
        p->setOpacity(1.0);
        // The text gives up this room on the selected row alone, so a long title may be shortened
        // sooner there.
        right -= returnSize + spacing;
    }

    const int left = icon.right() + 1 + spacing;
    // Never negative, even when the row is too narrow for icon and text.
    const int width = std::max(0, right - left + 1);
    const QFont titleFont = option.font;
    const QFont captionFont = TextStyle::font(TextStyle::Style::caption, option.font);
    const QFontMetrics titleMetrics(titleFont), captionMetrics(captionFont);
    const bool withSubtitle = !item.subtitle.isEmpty();
    const int textHeight = titleMetrics.height() + (withSubtitle ? lineGap + captionMetrics.height() : 0);
    // Title and subtitle are centred as one block; without a subtitle the title alone sits in the
    // middle.
    int y = cy - textHeight / 2;
    p->setPen(ink);
    p->setFont(titleFont);
    p->drawText(QRect(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(item.title, Qt::ElideRight, width));
    if (withSubtitle) {
        y += titleMetrics.height() + lineGap;
        // Stays in force until restore() below, which also brings back the caller's pen and font.
        p->setOpacity(subtitleOpacity);
        p->setFont(captionFont);
        p->drawText(QRect(left, y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    captionMetrics.elidedText(item.subtitle, Qt::ElideRight, width));
    }
    p->restore();
}

}  // namespace tolvane
