/*
 * Draws the sidebar's rows and takes station drops on them. The delegate chooses height and
 * painting by the row's kind and reads what it shows from the SidebarModel roles. During a drag
 * the move events set the model's drop folder, which comes back through the delegate as a tinted
 * row; leaving or dropping clears it. A drop passes the station ids and the target folder to
 * dropHandler_, and changing the library is left to that handler.
 */
#include "app/views/sidebar/SidebarView.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include "app/views/list/StationDrag.h"
#include "app/views/sidebar/SidebarModel.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

namespace {

constexpr int rowHeight = 28;
constexpr int headerHeight = 28;
constexpr int sidePadding = 10;
constexpr int iconSize = 16;
constexpr int cornerRadius = 6;

class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The option may come without a rectangle; 200 then stands in, which affects the height of
        // the hint only, as its text wraps.
        const int width = option.rect.width() > 0 ? option.rect.width() : 200;
        switch (index.data(SidebarModel::RowKindRole).value<SidebarModel::RowKind>()) {
            case SidebarModel::RowKind::header:
                return {width, index.data().toString().isEmpty() ? 10 : headerHeight};
            case SidebarModel::RowKind::hint: {
                const QFontMetrics fm(TextStyle::font(TextStyle::Style::caption, option.font));
                // The 1000 is only a generous limit for the wrapping; the result is as tall as the
                // text. At a width of 200 the text wraps at 180, and the 8 added below are the 4
                // above and 4 under it that paint leaves free.
                const QRect r = fm.boundingRect(QRect(0, 0, width - 2 * sidePadding, 1000), Qt::TextWordWrap,
                                                index.data().toString());
                return {width, r.height() + 8};
            }
            case SidebarModel::RowKind::row:
                break;
        }
        return {width, rowHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The same painter draws the other rows too, so the font, pen and render hint set here
        // must not carry over to them.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = option.palette;
        const QRect r = option.rect;
        const QString text = index.data().toString();
        switch (index.data(SidebarModel::RowKindRole).value<SidebarModel::RowKind>()) {
            case SidebarModel::RowKind::header: {
                QFont f = TextStyle::font(TextStyle::Style::caption, option.font);
                f.setBold(true);
                p->setFont(f);
                p->setPen(Style::fg(Style::Level::secondary, pal));
                p->drawText(r.adjusted(sidePadding, 0, -sidePadding, -4), Qt::AlignLeft | Qt::AlignBottom,
                            text);
                break;
            }
            case SidebarModel::RowKind::hint:
                p->setFont(TextStyle::font(TextStyle::Style::caption, option.font));
                p->setPen(Style::fg(Style::Level::secondary, pal));
                p->drawText(r.adjusted(sidePadding, 4, -sidePadding, -4), Qt::AlignLeft | Qt::TextWordWrap,
                            text);
                break;
            case SidebarModel::RowKind::row:
                paintRow(p, option, index, text);
                break;
        }
        p->restore();
    }

private:
    static void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                         const QString& text) {
        const QPalette& pal = option.palette;
        // The band is inset so that neighbouring bands do not touch: a row 28 high has a band 26
        // high, with a gap of 2 to the next.
        const QRectF band = QRectF(option.rect).adjusted(4, 1, -4, -1);
        const bool selected = option.state & QStyle::State_Selected;
        if (selected || index.data(SidebarModel::IsDropRowRole).toBool()) {
            QPainterPath path;
            path.addRoundedRect(band, cornerRadius, cornerRadius);
            QColor fill = Tint::color();
            // A drop row gets a quarter of the tint's strength to tell it from the selected row. A
            // selected row that is also the drop row keeps the full fill.
            if (!selected) fill.setAlphaF(0.25);
            p->fillPath(path, fill);
        }
        const QColor textColor =
            selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText);
        // A tinted icon would vanish on the selected row's tinted band, so there it takes the
        // text's colour.
        const QColor iconColor = selected ? textColor : Tint::color();
        // With the row starting at 0, the Favorites icon is at 10 and its text at 34; a folder,
        // indented by 12, has them at 22 and 46.
        int x = option.rect.left() + sidePadding + index.data(SidebarModel::IndentRole).toInt();
        const int cy = option.rect.center().y();
        const QString symbol = index.data(SidebarModel::SymbolRole).toString();
        // The symbol is made for the device's pixel ratio so that it stays sharp on a scaled
        // screen.
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        p->drawPixmap(x, cy - iconSize / 2, Symbols::pixmap(symbol, iconSize, iconColor, dpr));
        x += iconSize + 8;

        int right = option.rect.right() - sidePadding;
        const int badge = index.data(SidebarModel::BadgeRole).toInt();
        if (badge > 0) {
            const QString number = QString::number(badge);
            p->setFont(TextStyle::font(TextStyle::Style::callout, option.font));
            const int w = p->fontMetrics().horizontalAdvance(number);
            p->setPen(selected ? textColor : Style::fg(Style::Level::secondary, pal));
            p->drawText(QRect(right - w, option.rect.top(), w, option.rect.height()), Qt::AlignVCenter,
                        number);
            // The title has to end 8 before the badge, or a long name would run under the number:
            // a number 14 wide takes 22 from its room.
            right -= w + 8;
        }
        // The badge may have changed the font and pen, so both are set again before the title is
        // measured and drawn.
        p->setFont(option.font);
        p->setPen(textColor);
        const QString shown = p->fontMetrics().elidedText(text, Qt::ElideRight, right - x);
        p->drawText(QRect(x, option.rect.top(), right - x, option.rect.height()), Qt::AlignVCenter, shown);
    }
};

}  // namespace

SidebarView::SidebarView(SidebarModel& rows, QWidget* parent) : QListView(parent), rows_(rows) {
    setObjectName(QStringLiteral("sidebarView"));
    setAccessibleName(tr("Sidebar"));
    setModel(&rows_);
    setItemDelegate(new SidebarDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAcceptDrops(true);
    // The tinted drop row shows the target in place of Qt's own indicator.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    viewport()->setAcceptDrops(true);
    viewport()->setAutoFillBackground(false);
    // This policy makes the view emit customContextMenuRequested, which Sidebar answers with its
    // menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

QModelIndex SidebarView::dropTargetAt(const QPoint& pos) const {
    // Empty space gives an invalid index, whose data reads as false, so one test covers it and the
    // rows that take no drops.
    const QModelIndex index = indexAt(pos);
    return index.data(SidebarModel::DropTargetRole).toBool() ? index : QModelIndex();
}

void SidebarView::dragEnterEvent(QDragEnterEvent* event) {
    // Only the content is judged here, not the row. Qt sends no moves after a refused enter, so
    // refusing a drag that comes in over a header would shut it out of the folders too.
    if (StationDrag::canDecode(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void SidebarView::dragMoveEvent(QDragMoveEvent* event) {
    const QModelIndex target = dropTargetAt(event->position().toPoint());
    if (!target.isValid() || !StationDrag::canDecode(*event->mimeData())) {
        // Without this the last folder would stay tinted while the drag is over a header or empty
        // space.
        rows_.setDropFolder(std::nullopt);
        event->ignore();
        return;
    }
    // The explicit DropFolder keeps an empty folder, meaning Favorites, as an inner value; it is
    // not the same as the plain nullopt above, which means no target.
    rows_.setDropFolder(SidebarModel::DropFolder(SidebarModel::folderAt(target)));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SidebarView::dragLeaveEvent(QDragLeaveEvent* event) {
    rows_.setDropFolder(std::nullopt);
    event->accept();
}

void SidebarView::dropEvent(QDropEvent* event) {
    const QModelIndex target = dropTargetAt(event->position().toPoint());
    // A drop is not followed by a leave event, so the mark is cleared here. This only changes item
    // data and no rows, so the target index still holds afterwards.
    rows_.setDropFolder(std::nullopt);
    if (!target.isValid()) {
        event->ignore();
        return;
    }
    const std::vector<std::string> ids = StationDrag::stationIDs(*event->mimeData());
    // Reported as a copy, so the drag's source has no reason to remove its stations.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // A drop without any ids is still accepted but does not reach the handler. For the Favorites
    // row the handler gets no folder.
    if (!ids.empty() && dropHandler_) dropHandler_(ids, SidebarModel::folderAt(target));
}

}  // namespace tolvane
