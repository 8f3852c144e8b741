/*
 * Paints the history rows and turns clicks on their painted buttons into signals. For a play row,
 * paint, editorEvent and helpEvent all hand the row's rectangle and the current link label to
 * layout, so what is drawn and what answers the mouse share the same rectangles. Header rows are
 * painted as a line of text and get no click or tooltip handling of their own. The row named by
 * setButtonsRow is painted without its two buttons. Sizes come from font metrics, so rowHeight and
 * layout have to stay in step with what paintPlay draws.
 */
#include "app/views/history/HistoryRowDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "app/AppModel.h"
#include "app/views/history/HistoryList.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/TimeOfDay.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

namespace {

constexpr int cardRadius = 10;
constexpr int linkGap = 4;
const QString musicSymbol = QStringLiteral("magnifyingglass");
const QString copySymbol = QStringLiteral("doc.on.doc");

QFont titleFont() {
    QFont f = TextStyle::font(TextStyle::Style::body);
    f.setWeight(QFont::Medium);
    return f;
}

QFont calloutFont() {
    return TextStyle::font(TextStyle::Style::callout);
}

int linkSymbolSide() {
    return qRound(0.8 * QFontMetrics(calloutFont()).height());
}

// The pen is 2 wide and centred on its path, so the path is moved in by 1 on each side to keep the
// whole stroke inside `rect`.
void paintFocusRing(QPainter* p, const QRectF& rect, const QPalette& pal) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(pal.color(QPalette::Highlight), 2));
    p->drawRoundedRect(rect.adjusted(1, 1, -1, -1), 6, 6);
    p->restore();
}

// An invalid index gives an empty variant, which converts to the enumerator with value zero, so it
// counts as a header and not as a play.
bool isHeader(const QModelIndex& index) {
    return index.data(HistoryList::RowKindRole).value<HistoryList::RowKind>() == HistoryList::RowKind::header;
}

}  // namespace

// The two labels differ in width, so when the answer changes, the link's rectangle and the text
// column in layout change with it.
QString HistoryRowDelegate::musicLabel(bool matching, bool offline) {
    return matching && !offline ? tr("Open on Apple Music") : tr("Search on Apple Music");
}

int HistoryRowDelegate::timeWidth(const QLocale& locale) {
    // Every row asks while it is drawn: worked out once per font and locale.
    const QFont font = TextStyle::font(TextStyle::Style::body);
    // The key holds everything the width is measured from that can change, so a new font or locale
    // measures again. The cache is per thread and needs no lock.
    const QString key = font.key() + u'|' + locale.name();
    thread_local QString cachedKey;
    thread_local int cachedWidth = 0;
    if (key == cachedKey) return cachedWidth;
    // Digits are about equally wide; the afternoon and two-digit hours give the longest texts.
    const QFontMetrics metrics(font);
    // Midnight and noon are measured as well, since a 12-hour style writes both with a two-digit
    // hour.
    int widest = 0;
    for (const QTime time : {QTime(10, 48), QTime(22, 48), QTime(0, 0), QTime(12, 0)})
        widest = std::max(widest, metrics.horizontalAdvance(shortTime(time, locale)));
    cachedKey = key;
    // A widest text of 81 gives 83; one of 60 gives 62, which the minimum raises to 70.
    cachedWidth = std::max(minimumTimeWidth, widest + 2);
    return cachedWidth;
}

// With a title line of 20 and a callout line of 18 the row is 20 + 1 + 18 + 4 + 10 = 53 high.
int HistoryRowDelegate::rowHeight() {
    // Two lines, their 1-point gap, the row's 2-point padding, and air between neighbours.
    return QFontMetrics(titleFont()).height() + 1 + QFontMetrics(calloutFont()).height() + 2 * 2 + 10;
}

// Works from both ends: the copy button and link are set from the right, the time from the left,
// and the text gets what remains. For a row 600 wide, `inner` runs from 24 to 575; the copy button
// starts at 552, a link 150 wide at 390, and with a time width of 70 the text starts at 106 and is
// 272 wide.
HistoryRowDelegate::Parts HistoryRowDelegate::layout(const QRect& row, const QString& musicLabel) {
    Parts parts;
    parts.card = row.adjusted(insetMargin, 0, -insetMargin, 0);
    const QRect inner = parts.card.adjusted(padding, 0, -padding, 0);
    const int linkWidth =
        linkSymbolSide() + linkGap + QFontMetrics(calloutFont()).horizontalAdvance(musicLabel) + 2;
    const int linkHeight = QFontMetrics(calloutFont()).height() + 4;
    // QRect's right() is the last pixel inside, left + width - 1, hence the + 1 before measuring
    // back. center() rounds down, and its + 1 makes up for that: in a row 48 high the button's top
    // is 23 - 12 + 1 = 12, leaving 12 above and below.
    parts.copy =
        QRect(inner.right() + 1 - copySide, inner.center().y() - copySide / 2 + 1, copySide, copySide);
    parts.music = QRect(parts.copy.left() - spacing - linkWidth, inner.center().y() - linkHeight / 2 + 1,
                        linkWidth, linkHeight);
    parts.time = QRect(inner.left(), inner.top(), timeWidth(), inner.height());
    const int textLeft = parts.time.right() + 1 + spacing;
    // In a narrow row the text shrinks first, down to zero width; the link and the copy button
    // keep their size.
    parts.text =
        QRect(textLeft, inner.top(), std::max(0, parts.music.left() - spacing - textLeft), inner.height());
    return parts;
}

HistoryRowDelegate::HistoryRowDelegate(AppModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QString HistoryRowDelegate::musicLabel() const {
    return musicLabel(model_.appleMusicMatching(), model_.offline());
}

// Stores the row and nothing more; the caller has to repaint the viewport, as
// HistoryScreen::placeRowButtons does.
void HistoryRowDelegate::setButtonsRow(int row) {
    buttonsRow_ = row;
}

// The label is not shortened to fit, so `rect` should come from layout with this same label.
void HistoryRowDelegate::paintMusicLink(QPainter* p, const QRect& rect, const QString& label,
                                        const QPalette& pal) {
    const QColor tint = Tint::color(pal);
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const int side = linkSymbolSide();
    p->drawPixmap(QPoint(rect.left(), rect.center().y() - side / 2 + 1),
                  Symbols::pixmap(musicSymbol, side, tint, dpr));
    p->setFont(calloutFont());
    p->setPen(tint);
    p->drawText(rect.adjusted(side + linkGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                label);
}

void HistoryRowDelegate::paintCopyButton(QPainter* p, const QRect& rect, const QPalette& pal) {
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const int copyIcon = 16;
    // Centres the 16-pixel icon: in a button 24 wide starting at 0, center() is 11, and 11 - 7 = 4
    // leaves 4 on either side.
    p->drawPixmap(rect.center() - QPoint(copyIcon / 2 - 1, copyIcon / 2 - 1),
                  Symbols::pixmap(copySymbol, copyIcon, Style::fg(Style::Level::secondary, pal), dpr));
}

// Headers get the same height as plays, which the view's uniform item sizes depend on.
QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {200, rowHeight()};
}

void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The painter is shared between rows, so the fonts, pens and hints set below must not leak
    // into the next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (isHeader(index))
        paintHeader(painter, option, index);
    else
        paintPlay(painter, option, index);
    painter->restore();
}

void HistoryRowDelegate::paintHeader(QPainter* p, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const QFont font = TextStyle::font(TextStyle::Style::headline);
    p->setFont(font);
    p->setPen(Style::fg(Style::Level::secondary, option.palette));
    // The side margins line the header up with the content inside the cards; the 6 at the bottom
    // keeps the text clear of the card under it.
    const QRect r = option.rect.adjusted(insetMargin + padding, 0, -insetMargin - padding, -6);
    const QString text = QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, r.width());
    p->drawText(r, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, text);
    if (option.state & QStyle::State_HasFocus)
        paintFocusRing(p, option.rect.adjusted(insetMargin + 1, 1, -insetMargin - 1, -2), option.palette);
}

void HistoryRowDelegate::paintPlay(QPainter* p, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const QPalette& pal = option.palette;
    // Read from the model at each paint, so a change of matching needs no more than a repaint.
    const QString link = musicLabel();
    const Parts parts = layout(option.rect, link);

    // The day's plays sit on one rounded card; only its first and last rows round their corners.
    const bool first = index.data(HistoryList::FirstInGroupRole).toBool();
    const bool last = index.data(HistoryList::LastInGroupRole).toBool();
    const QRectF c = parts.card;
    // Starts from a fully rounded card and covers the half that must join a neighbour with a plain
    // rectangle. A middle row gets both halves squared, a day's single play neither. Filling the
    // union in one go avoids a seam between the shapes.
    QPainterPath card;
    card.addRoundedRect(c, cardRadius, cardRadius);
    QPainterPath square;
    if (!first) square.addRect(c.left(), c.top(), c.width(), c.height() / 2);
    if (!last) square.addRect(c.left(), c.center().y(), c.width(), c.height() / 2);
    // On a dark window the base colour is darker still; the card stands out lighter instead.
    const QColor fill =
        Style::isDark(pal) ? pal.color(QPalette::Window).lighter(125) : pal.color(QPalette::Base);
    p->fillPath(card.united(square), fill);
    if (!first) {
        p->setPen(QPen(Style::fg(Style::Level::quaternary, pal), 1));
        // The half pixel puts a pen 1 wide squarely on one pixel row instead of blurring it over
        // two.
        const qreal y = c.top() + 0.5;
        p->drawLine(QPointF(parts.text.left(), y), QPointF(c.right() - padding, y));
    }

    const QFont callout = calloutFont();
    const QFontMetrics calloutMetrics(callout);
    p->setFont(TextStyle::font(TextStyle::Style::body));
    p->setPen(Style::fg(Style::Level::secondary, pal));
    p->drawText(parts.time, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                index.data(HistoryList::TimeTextRole).toString());

    const QFont title = titleFont();
    const QFontMetrics titleMetrics(title);
    const int textHeight = titleMetrics.height() + 1 + calloutMetrics.height();
    // Centres the two lines and their gap as one block: 39 of text in a row of 53 starts 7 down.
    const int top = parts.text.top() + (parts.text.height() - textHeight) / 2;
    p->setFont(title);
    p->setPen(Style::fg(Style::Level::primary, pal));
    p->drawText(QRect(parts.text.left(), top, parts.text.width(), titleMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, parts.text.width()));
    p->setFont(callout);
    p->setPen(Style::fg(Style::Level::secondary, pal));
    p->drawText(QRect(parts.text.left(), top + titleMetrics.height() + 1, parts.text.width(),
                      calloutMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                calloutMetrics.elidedText(index.data(HistoryList::SubtitleRole).toString(), Qt::ElideRight,
                                          parts.text.width()));

    // The widgets over this row paint no background, so buttons drawn here as well would show
    // through and blend with theirs.
    if (index.row() != buttonsRow_) {
        paintMusicLink(p, parts.music, link, pal);
        paintCopyButton(p, parts.copy, pal);
    }
    // The keyboard's row.
    if (option.state & QStyle::State_HasFocus) paintFocusRing(p, parts.card.adjusted(1, 1, -1, -1), pal);
}

bool HistoryRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Works on the release of the left button. Returning true marks the event as handled; clicks
    // elsewhere in the row go on to the base class.
    if (event->type() == QEvent::MouseButtonRelease && !isHeader(index)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const Parts parts = layout(option.rect, musicLabel());
            const QPoint pos = mouse->position().toPoint();
            if (parts.music.contains(pos)) {
                emit musicClicked(index);
                return true;
            }
            if (parts.copy.contains(pos)) {
                emit copyClicked(index);
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool HistoryRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    // On a play row just the link has a tooltip. Anywhere else in the row a tooltip still showing
    // is hidden, and the event counts as handled so that the base class shows none.
    if (event->type() == QEvent::ToolTip && !isHeader(index)) {
        if (layout(option.rect, musicLabel()).music.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), tr("Find this song on Apple Music"), view);
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace tolvane
