/*
 * Draws the station rows and keeps the view and the application model in step, in both directions.
 * Delegates paint from the roles of StationTableModel, or from the Station itself, and the heart's
 * delegate also handles clicks. User actions go to AppModel; its signals come back to
 * showSortIndicator and selectFromModel, and syncing_ stops those updates from being sent to the
 * model again. Column widths are fitted to the viewport on resize, font and style changes until
 * the user drags a header, which sets userSized_. Playing and toggling a favourite are queued, so
 * the model changes after the view has finished its event.
 */
#include "app/views/list/StationTable.h"

#include <QApplication>
#include <QDrag>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>

#include "app/AppModel.h"
#include "app/views/list/StationContextMenu.h"
#include "app/views/list/StationTableModel.h"
#include "app/views/toolkit/LogoCache.h"
#include "app/views/toolkit/StationIcon.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

// Minimum and ideal width per column, indexed by section number. The minimums add up to 590 and
// the ideals to 890; fittedWidths moves between these two sums, and the heart's fixed width comes
// on top.
const StationTable::Width StationTable::columnWidths[6] = {{220, 320}, {90, 130}, {100, 200},
                                                           {80, 120},  {50, 60},  {50, 60}};

namespace {

using Note = StationTableModel::Note;

// Inset of the name cell on both sides; the icon starts right after it.
constexpr int cellPadding = 6;
// Text cells start where their header's title does.
constexpr int textPadding = 4;

// Symbols and flags are rendered at the pixel ratio of the device being painted, so they stay
// sharp on a scaled screen. A painter without a device counts as ratio 1.
qreal ratioOf(const QPainter* p) {
    return p->device() ? p->device()->devicePixelRatioF() : 1.0;
}

// Only a removed station and a failed check get a colour of their own, each with a variant for
// dark and light palettes. The hidden and filtered notes fall to the default and stay in the
// secondary text colour.
QColor noteColor(Note note, const QPalette& palette) {
    const bool dark = Style::isDark(palette);
    switch (note) {
        case Note::removed:
            return dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xd7, 0x26, 0x1b);
        case Note::checkFailed:
            return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xc9, 0x6a, 0x00);
        default:
            return Style::fg(Style::Level::secondary, palette);
    }
}

// The table selects whole rows, so no cell draws a focus frame of its own.
class PublicDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

// The row's background and selection as the style draws them. Without the cell's text layout,
// which is most of a cell's cost.
void paintBackground(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex&,
                     const PublicDelegate&) {
    // The option is const and belongs to the view, so the focus bit is cleared on a copy. The
    // selected bit stays, and with it the style draws the highlight.
    QStyleOptionViewItem opt(option);
    opt.state &= ~QStyle::State_HasFocus;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, widget);
}

// A country cell reads as the flag (when there is one), a space, the name.
QString flagIn(const QString& countryCell) {
    // A space at position 0 means the cell has no flag, so the result is empty. A flag of two
    // regional indicators takes four UTF-16 units: the space is then at 4 and the first four units
    // are returned.
    const qsizetype space = countryCell.indexOf(u' ');
    return space > 0 ? countryCell.left(space) : QString();
}

// A flag's pixmap: a colour emoji glyph costs a millisecond or more to draw, so each flag is drawn
// once.
QPixmap flagPixmap(const QString& flag, const QFont& font, qreal ratio) {
    // Shared by every table and kept between paints. The key holds the flag, the text height and
    // the pixel ratio, so a change of font size or a move to another screen makes a new pixmap
    // instead of scaling an old one.
    static QHash<QString, QPixmap> flags;
    const QFontMetrics metrics(font);
    const QString key = flag + u'|' + QString::number(metrics.height()) + u'|' + QString::number(ratio);
    auto found = flags.constFind(key);
    if (found != flags.cend()) return *found;
    const QSize size(metrics.horizontalAdvance(flag), metrics.height());
    // The pixmap is allocated in device pixels, and with the ratio set on it the painter below
    // works in logical ones. A 20 by 16 flag at ratio 2 gets 40 by 32 pixels but is still drawn
    // and measured as 20 by 16.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignVCenter, flag);
    // Painting has to end before the pixmap is copied into the cache and handed out.
    painter.end();
    // A simple bound on memory: the whole cache is dropped and fills again as cells are painted.
    // It happens before the insert, so the new pixmap is kept.
    if (flags.size() > 1000) flags.clear();
    return *flags.insert(key, pixmap);
}

// One line of text in the secondary style, elided; the country's flag drawn from its pixmap.
class TextDelegate : public PublicDelegate {
public:
    using PublicDelegate::PublicDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        paintBackground(p, option, index, *this);
        QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty()) return;
        const bool selected = option.state & QStyle::State_Selected;
        const QColor color = selected ? option.palette.color(QPalette::HighlightedText)
                                      : Style::fg(Style::Level::secondary, option.palette);
        // Text color and elision work on this inner rectangle, while the background above fills
        // the whole cell.
        QRect r = option.rect.adjusted(textPadding, 0, -textPadding, 0);
        p->save();
        p->setFont(option.font);
        const QFontMetrics metrics(option.font);
        if (index.column() == StationTableModel::countryColumn) {
            const QString flagText = flagIn(text);
            if (!flagText.isEmpty()) {
                const QPixmap flag = flagPixmap(flagText, option.font, ratioOf(p));
                // Centred by the text height, which is also the pixmap's logical height, so the
                // flag lines up with the vertically centred name beside it.
                p->drawPixmap(r.left(), r.top() + (r.height() - metrics.height()) / 2, flag);
                r.setLeft(r.left() + qRound(flag.deviceIndependentSize().width()));
            }
            // Only the flag is cut off. The space after it stays in the text and makes the gap
            // between flag and name; elision then has just the width left over by the flag.
            text = text.mid(flagText.size());
        }
        p->setPen(color);
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    metrics.elidedText(text, Qt::ElideRight, std::max(0, r.width())));
        p->restore();
    }
};

// Icon, name (semibold with a speaker while playing) and the note under it.
class NameDelegate : public PublicDelegate {
public:
    // The logo pointer is held as a reference to the table's own QPointer, so painting sees null
    // once the cache has been deleted. All three references must outlive the delegate's last
    // paint.
    NameDelegate(StationTableModel& rows, AppModel& model, QPointer<LogoCache>& logos, QObject* parent)
        : PublicDelegate(parent), rows_(rows), model_(model), logos_(logos) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        paintBackground(p, option, index, *this);
        const Station* station = rows_.stationAt(index.row());
        // Leaves before save(), so save and restore stay paired. The row's background is already
        // drawn by then.
        if (!station) return;
        p->save();
        const QPalette& pal = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        const QColor text = pal.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QRect r = option.rect.adjusted(cellPadding, 0, -cellPadding, 0);
        const int cy = r.center().y();
        StationIcon::paint(*p,
                           QRectF(r.left(), cy - StationTable::iconSide / 2.0 + 0.5, StationTable::iconSide,
                                  StationTable::iconSide),
                           *station, logos_.data(), model_.offline());

        const bool playing = index.row() == rows_.playingRow();
        const auto note = static_cast<Note>(index.data(StationTableModel::NoteRole).toInt());
        QFont nameFont = option.font;
        // The weight is set before the metrics are made: semibold text is wider, and measuring it
        // in the normal weight would elide the name too late.
        if (playing) nameFont.setWeight(QFont::DemiBold);
        const QFont noteFont = TextStyle::font(TextStyle::Style::caption, option.font);
        const QFontMetrics nameMetrics(nameFont), noteMetrics(noteFont);
        // Name and note are centred as one block. In a row of 36 with a name height of 17 and a
        // note height of 14, the block is 31 high and starts 2 pixels down; without a note the
        // name alone starts 9 pixels down.
        const int height = nameMetrics.height() + (note == Note::none ? 0 : noteMetrics.height());
        int y = option.rect.top() + (option.rect.height() - height) / 2;
        int x = r.left() + StationTable::iconSide + 8;
        const int right = r.right();

        if (playing) {
            // The speaker scales with the font but is at least 8 pixels: a text height of 17 gives
            // round(13.6) = 14. The name then starts 4 pixels after it.
            const int side = std::max(8, qRound(nameMetrics.height() * 0.8));
            const QColor tint = selected ? text : Tint::color();
            p->drawPixmap(x, y + (nameMetrics.height() - side) / 2,
                          Symbols::pixmap(QStringLiteral("speaker.wave.2.fill"), side, tint, ratioOf(p)));
            x += side + 4;
        }
        p->setFont(nameFont);
        p->setPen(text);
        const QString name = index.data(Qt::DisplayRole).toString();
        p->drawText(QRect(x, y, std::max(0, right - x), nameMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(name, Qt::ElideRight, std::max(0, right - x)));
        y += nameMetrics.height();

        if (note != Note::none) {
            // The note starts again at the left edge of the text, not at x, which the speaker may
            // have moved to the right.
            int nx = r.left() + StationTable::iconSide + 8;
            const QColor color = selected ? text : noteColor(note, pal);
            if (note == Note::hiddenByFilter) {
                const int side = std::max(8, qRound(noteMetrics.height() * 0.8));
                p->drawPixmap(nx, y + (noteMetrics.height() - side) / 2,
                              Symbols::pixmap(QStringLiteral("eye.slash"), side, color, ratioOf(p)));
                nx += side + 4;
            }
            p->setFont(noteFont);
            p->setPen(color);
            p->drawText(QRect(nx, y, std::max(0, right - nx), noteMetrics.height()),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        noteMetrics.elidedText(StationTableModel::noteText(note), Qt::ElideRight,
                                               std::max(0, right - nx)));
        }
        p->restore();
    }

private:
    // Used for the Station itself and the playing row; the name and the note come through the
    // index's roles.
    StationTableModel& rows_;
    AppModel& model_;
    QPointer<LogoCache>& logos_;
};

// An arrow up in green or down in the secondary style, then the size of the change.
class TrendDelegate : public PublicDelegate {
public:
    using PublicDelegate::PublicDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        paintBackground(p, option, index, *this);
        p->save();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        const QColor secondary =
            selected ? pal.color(QPalette::HighlightedText) : Style::fg(Style::Level::secondary, pal);
        // The role carries the sign, which picks the arrow, while the displayed text is the size
        // alone. A trend of -40 gets the down arrow and the text for 40; a trend of 0 gets no
        // arrow and the model's dash at the left edge.
        const qint64 trend = index.data(StationTableModel::TrendRole).toLongLong();
        const QRect r = option.rect.adjusted(textPadding, 0, -textPadding, 0);
        const QFontMetrics metrics(option.font);
        int x = r.left();
        if (trend != 0) {
            const int side = std::max(8, qRound(metrics.height() * 0.7));
            const bool up = trend > 0;
            const QColor green = Style::isDark(pal) ? QColor(0x30, 0xd1, 0x58) : QColor(0x1f, 0x9d, 0x3f);
            // On a selected row the arrow takes the highlighted text colour like the number, since
            // green could be hard to read on the highlight.
            const QColor color = selected ? secondary : up ? green : secondary;
            p->drawPixmap(
                x, r.center().y() - side / 2 + 1,
                Symbols::pixmap(up ? QStringLiteral("arrow.up.right") : QStringLiteral("arrow.down.right"),
                                side, color, ratioOf(p)));
            x += side + 2;
        }
        p->setFont(option.font);
        p->setPen(secondary);
        const QString text = index.data(Qt::DisplayRole).toString();
        p->drawText(QRect(x, r.top(), std::max(0, r.right() - x), r.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    metrics.elidedText(text, Qt::ElideRight, std::max(0, r.right() - x)));
        p->restore();
    }
};

// The heart; a click on it toggles the row's favourite once the click is over.
class FavoriteDelegate : public PublicDelegate {
public:
    FavoriteDelegate(StationTableModel& rows, AppModel& model, QObject* parent)
        : PublicDelegate(parent), rows_(rows), model_(model) {}

    static constexpr int side = 14;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        paintBackground(p, option, index, *this);
        const bool favorite = index.data(StationTableModel::IsFavoriteRole).toBool();
        const bool selected = option.state & QStyle::State_Selected;
        QColor color = favorite ? Tint::color() : Style::fg(Style::Level::tertiary, option.palette);
        if (selected) color = option.palette.color(QPalette::HighlightedText);
        const QRect r = option.rect;
        // QRect::center rounds down for even sizes, hence the added pixel. In a cell 28 wide
        // starting at 0 the centre is 13, and 13 - 7 + 1 = 7 leaves 7 pixels on each side of the
        // heart.
        p->drawPixmap(r.center().x() - side / 2 + 1, r.center().y() - side / 2 + 1,
                      Symbols::pixmap(favorite ? QStringLiteral("heart.fill") : QStringLiteral("heart"), side,
                                      color, ratioOf(p)));
    }

    // The view passes mouse events here even with edit triggers switched off. Returning true marks
    // the release as handled; other events, other buttons and a release outside the cell return
    // false and are left to the view.
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
            return false;
        // This pointer leads into the model's results, which may be replaced before the queued
        // call runs. The call therefore carries a copy of the station.
        const Station* station = rows_.stationAt(index.row());
        if (!station) return false;
        // In Favorites the row goes with the change: the model changes after the view's event.
        QMetaObject::invokeMethod(
            &model_, [m = &model_, s = *station] { m->toggleFavorite(s); }, Qt::QueuedConnection);
        return true;
    }

private:
    StationTableModel& rows_;
    AppModel& model_;
};

}  // namespace

StationTable::StationTable(AppModel& model, LogoCache* logos, QWidget* parent)
    : QTableView(parent), model_(model), logos_(logos), rows_(new StationTableModel(model, this)) {
    setObjectName(QStringLiteral("stationTable"));
    setAccessibleName(tr("Stations"));
    setModel(rows_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(true);
    // The table does not sort its own rows: a header click changes the model's sort, and the new
    // order arrives with the next results. The header below only shows the indicator and reports
    // clicks.
    setSortingEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setTextElideMode(Qt::ElideRight);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);

    QHeaderView* rowsHeader = verticalHeader();
    rowsHeader->hide();
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    rowsHeader->setDefaultSectionSize(rowHeight);
    rowsHeader->setMinimumSectionSize(rowHeight);

    QHeaderView* header = horizontalHeader();
    header->setObjectName(QStringLiteral("stationTableHeader"));
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // This floor holds for every section, so it can be no larger than the heart's column. The
    // wider minimums of the other columns are enforced in the sectionResized handler below.
    header->setMinimumSectionSize(favoriteWidth);
    header->setSectionsMovable(false);
    // The starting widths are set before sectionResized is connected, so they do not count as the
    // user's own sizing.
    for (int c = 0; c < 6; ++c) header->resizeSection(c, columnWidths[c].ideal);
    header->setSectionResizeMode(StationTableModel::favoriteColumn, QHeaderView::Fixed);
    header->resizeSection(StationTableModel::favoriteColumn, favoriteWidth);

    // Serves the columns without a delegate of their own: country, tags, format and plays. A view
    // does not take ownership of its delegates, so each has the table as parent.
    setItemDelegate(new TextDelegate(this));
    setItemDelegateForColumn(StationTableModel::nameColumn, new NameDelegate(*rows_, model_, logos_, this));
    setItemDelegateForColumn(StationTableModel::trendColumn, new TrendDelegate(this));
    setItemDelegateForColumn(StationTableModel::favoriteColumn, new FavoriteDelegate(*rows_, model_, this));

    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        // showSortIndicator also makes the header emit this signal; without the check the model's
        // own sort would be applied to it again.
        if (syncing_) return;
        applyHeaderSort(column, order);
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Resizes made by fitColumns are not the user's, and the heart's column has no entry in
        // the width table.
        if (fitting_ || column >= 6) return;
        userSized_ = true;
        const int minimum = columnsForFont()[size_t(column)].minimum;
        // This emits sectionResized once more, now with the minimum itself, so the second call
        // changes nothing and it ends there.
        if (size < minimum) horizontalHeader()->resizeSection(column, minimum);
    });
    connect(&model_, &AppModel::sortChanged, this, &StationTable::showSortIndicator);
    connect(&model_, &AppModel::ascendingChanged, this, &StationTable::showSortIndicator);
    connect(&model_, &AppModel::selectionChanged, this, &StationTable::selectFromModel);
    connect(&model_, &AppModel::sectionChanged, this, [this] { verticalScrollBar()->setValue(0); });
    // From here until afterReset ends, changes of the view's selection stay in the view. Otherwise
    // the selection lost in the reset could be written to the model as if the user had cleared it.
    connect(rows_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { syncing_ = true; });
    // Connected after setModel, so the view's own handling of the reset has run before afterReset
    // puts the selection back.
    connect(rows_, &QAbstractItemModel::modelReset, this, &StationTable::afterReset);
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // Double-clicking the heart does not start the station.
        if (index.column() != StationTableModel::favoriteColumn) playRow(index.row());
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QMenu* menu = contextMenuAt(pos)) {
            // popup() returns at once, so the menu has to delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(viewport()->mapToGlobal(pos));
        }
    });
    if (logos_) connect(logos_, &LogoCache::logoReady, this, [this] { viewport()->update(); });
    // The signals above report later changes only; these two calls take over the sort and the
    // selection the model already has.
    showSortIndicator();
    selectFromModel();
}

StationTable::~StationTable() = default;

void StationTable::showSortIndicator() {
    const auto indicator = StationTableModel::sortIndicatorFor(model_.sort(), model_.ascending());
    // Setting the indicator emits sortIndicatorChanged at once, within this call, so a flag around
    // it is enough. A sort with no matching column is shown by section -1, which removes the
    // arrow.
    syncing_ = true;
    if (indicator)
        horizontalHeader()->setSortIndicator(indicator->first, indicator->second);
    else
        horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
    syncing_ = false;
}

void StationTable::applyHeaderSort(int column, Qt::SortOrder order) {
    const auto wanted = StationTableModel::sortFromHeader(column, order);
    if (!wanted) {
        // A column without a sort key: the indicator goes back to the model's.
        showSortIndicator();
        return;
    }
    // The direction is set after the sort, so the order the header asked for has the last word. A
    // first click on the plays column, for example, arrives as descending and gives popularity
    // with ascending false.
    if (wanted->first != model_.sort()) model_.setSort(wanted->first);
    model_.setAscending(wanted->second);
    // Also needed when the model was already at these values and may send no signal: the header
    // ends up showing the model's state either way.
    showSortIndicator();
}

void StationTable::afterReset() {
    // Runs while syncing_ is still true from before the reset; only after it may selection changes
    // reach the model again.
    selectFromModel();
    syncing_ = false;
    // The view would lay out its rows on a later turn, after a paint with the old scroll bar and
    // column widths; laid out now, the new rows are painted once.
    executeDelayedItemsLayout();
}

void StationTable::selectFromModel() {
    const AppModel::StationIDs& ids = model_.selection();
    // The old value is put back at the end rather than false, because afterReset calls this with
    // the flag already set and still needs it.
    const bool was = syncing_;
    syncing_ = true;
    QItemSelection selection;
    if (!ids.empty()) {
        const StationList& stations = model_.results();
        const int rows = rows_->rowCount();
        int start = -1;
        // Turns neighbouring rows into one range: selected rows 2, 3, 4 and 7 become the ranges 2
        // to 4 and 7 to 7. A large selection thus stays a few ranges instead of one per row. With
        // no open run it does nothing.
        const auto close = [&](int end) {
            if (start >= 0)
                selection.select(rows_->index(start, 0),
                                 rows_->index(end, StationTableModel::columnTotal - 1));
            start = -1;
        };
        for (int r = 0; r < rows && static_cast<size_t>(r) < stations.size(); ++r) {
            // An identifier that is not in the results has no row and is left out here, but it
            // stays in the model's selection, as nothing is written back.
            if (ids.contains(stations[static_cast<size_t>(r)].id)) {
                if (start < 0) start = r;
            } else {
                close(r - 1);
            }
        }
        close(rows - 1);
    }
    // An equal selection is not set again, which spares the view a needless round of signals and
    // repainting.
    if (selection != selectionModel()->selection())
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    syncing_ = was;
}

void StationTable::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // The base class repaints the changed rows, so it is called even when the change came from the
    // model.
    QTableView::selectionChanged(selected, deselected);
    if (syncing_) return;
    AppModel::StationIDs ids;
    // The identifiers are read from the whole selection, not from the two deltas. They replace the
    // model's set, so an identifier without a row in the table drops out of it when the user
    // changes the selection.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (const Station* s = rows_->stationAt(index.row())) ids.insert(s->id);
    // The model's signal can lead to selectFromModel while setSelection is still running; what
    // that changes in the view must not come back here.
    syncing_ = true;
    model_.setSelection(std::move(ids));
    syncing_ = false;
}

std::vector<std::string> StationTable::actedOnIDs(int row) const {
    if (!rows_->stationAt(row)) return {};
    // With rows 1 and 4 selected, asking for row 4 gives both stations, and asking for row 6 gives
    // that one alone and leaves the selection as it is.
    if (!selectionModel()->isRowSelected(row, QModelIndex())) return rows_->idsOfRows({row});
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    // The selection model lists rows in no promised order; idsOfRows sorts them into the table's.
    return rows_->idsOfRows(std::move(rows));
}

QMenu* StationTable::contextMenuAt(const QPoint& pos) {
    const QModelIndex index = indexAt(pos);
    // Over empty space the menu would have no items: none is shown.
    if (!index.isValid()) return nullptr;
    return StationContextMenu::build(actedOnIDs(index.row()), model_, this);
}

// Only the identifier is carried into the queued call, and the station is looked up when it runs.
// If the model no longer finds it by then, nothing is played. A row out of range is ignored.
void StationTable::playRow(int row) {
    const Station* station = rows_->stationAt(row);
    if (!station) return;
    QMetaObject::invokeMethod(
        &model_,
        [m = &model_, id = station->id] {
            if (std::optional<Station> s = m->stationForID(id)) m->play(*s);
        },
        Qt::QueuedConnection);
}

void StationTable::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QTableView::keyPressEvent(event);
        return;
    }
    // Both Return and the keypad's Enter are taken, even with nothing selected. What plays is the
    // first selected station in the table's order, not the row with the keyboard's current index.
    event->accept();
    if (const auto row = AppModel::firstListedSelection(model_.results(), model_.selection()))
        playRow(static_cast<int>(*row));
}

void StationTable::focusSelection() {
    // The arrow keys go on from the selected row.
    if (const auto row = AppModel::firstListedSelection(model_.results(), model_.selection())) {
        const QModelIndex at = rows_->index(static_cast<int>(*row), StationTableModel::nameColumn);
        // NoUpdate moves the current index without touching the selection, so the model hears of
        // no change.
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        scrollTo(at);
    }
    setFocus(Qt::OtherFocusReason);
}

void StationTable::startDrag(Qt::DropActions) {
    // Copy only: a move accepted by the drop target would have the view remove the rows.
    QTableView::startDrag(Qt::CopyAction);
}

std::vector<int> StationTable::fittedWidths(int available) {
    return fittedWidths(available, columnWidths);
}

std::vector<int> StationTable::fittedWidths(int available, std::span<const Width, 6> columns) {
    std::vector<int> widths;
    int ideal = 0;
    int minimum = 0;
    for (const Width& w : columns) {
        widths.push_back(w.ideal);
        ideal += w.ideal;
        minimum += w.minimum;
    }
    // The heart's column is taken off first; the six widths returned share what is left.
    available -= favoriteWidth;
    if (available < ideal) {
        // The tags give way first, then the name, so the short columns keep their texts whole.
        int deficit = ideal - std::max(available, minimum);
        // With 800 available, 772 remain and the deficit is 890 - 772 = 118: tags give their full
        // 100 and the name gives 18, ending at 302. The deficit is capped at the sum of what the
        // columns can give, so below 590 each stops at its minimum and the table scrolls sideways.
        for (const int c : {2, 0, 1, 3, 4, 5}) {
            const int give = std::min(deficit, columns[c].ideal - columns[c].minimum);
            widths[static_cast<size_t>(c)] -= give;
            deficit -= give;
        }
    } else {
        // Room to spare goes to the name and the tags.
        const int extra = available - ideal;
        // With 1000 available, 972 remain and 82 are extra: the name gets 54 and the tags 28. The
        // tags take the remainder rather than a third of their own, so no pixel is lost to
        // rounding.
        widths[0] += extra * 2 / 3;
        widths[2] += extra - extra * 2 / 3;
    }
    return widths;
}

std::array<StationTable::Width, 6> StationTable::columnsForFont() const {
    // A header is never narrower than its title with the sort arrow beside it, whatever the font.
    std::array<Width, 6> columns;
    for (int c = 0; c < 6; ++c) {
        const int title = horizontalHeader()->sectionSizeHint(c);
        columns[size_t(c)].minimum = std::max(columnWidths[c].minimum, title);
        // The ideal is raised along with the minimum. A title that needs 70 in a column of {50,
        // 60} gives {70, 70}; an ideal below the minimum would make fittedWidths compute a
        // negative share.
        columns[size_t(c)].ideal = std::max(columnWidths[c].ideal, columns[size_t(c)].minimum);
    }
    return columns;
}

void StationTable::fitColumns() {
    // Once the user has sized a column, the widths are left alone for the life of the table.
    if (userSized_) return;
    fitting_ = true;
    const std::vector<int> widths = fittedWidths(viewport()->width(), columnsForFont());
    // The view would repaint the resized columns on a later turn, a paint after the one already
    // due; it is brought up to date here instead.
    {
        // With the header's signals blocked the view does not learn of the new widths, so
        // updateGeometries and the viewport update below must follow. The blocker's scope ends
        // before them, so the header is signalling again by then.
        const QSignalBlocker quiet(horizontalHeader());
        for (size_t c = 0; c < widths.size(); ++c)
            horizontalHeader()->resizeSection(static_cast<int>(c), widths[c]);
    }
    updateGeometries();
    viewport()->update();
    fitting_ = false;
}

void StationTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitColumns();
}

void StationTable::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // The minimum widths come from the header's titles, whose size depends on the font and the
    // style, so a change of either needs a new fit.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitColumns();
}

}  // namespace tolvane
