/*
 * Builds the history screen and keeps its list, pages and row buttons in step. A library change
 * runs readHistory and a typed search runs setQuery; both end in showContent, which picks the list
 * or the empty page and then calls placeRowButtons. Rows are painted by the delegate, so one pair
 * of real buttons is moved over the current play to give the keyboard something to focus. Mouse
 * clicks on painted buttons and clicks on the real ones meet in copySong and openSong. Any change
 * that moves rows, the current index or the link's label has to reach placeRowButtons, or the pair
 * is left in the wrong place.
 */
#include "app/views/history/HistoryScreen.h"

#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/AppModel.h"
#include "app/views/history/HistoryList.h"
#include "app/views/history/HistoryRowDelegate.h"
#include "app/views/toolkit/Divider.h"
#include "app/views/toolkit/SearchCapsule.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"

namespace tolvane {

namespace {

constexpr int emptySymbolSize = 40;
constexpr int emptyDetailWidth = 380;
constexpr int searchSymbolSize = 14;

// One of the current row's buttons: drawn as the list draws it in every row, with a ring around it
// while it has the keyboard.
class RowButton : public QAbstractButton {
public:
    // Room for the ring around what the list draws.
    static constexpr int ringMargin = 3;
    using Painter = void (*)(QPainter*, const QRect&, const QString&, const QPalette&);
    // Takes focus by Tab but not by a click, so using the mouse leaves the keyboard where it was.
    RowButton(Painter paint, QWidget* parent) : QAbstractButton(parent), paint_(paint) {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::ArrowCursor);
    }
    // Grows the widget by the margin that paintEvent takes off again, so the drawing lands exactly
    // where the list would put it. A copy button 24 square at (552, 12) becomes a widget 30 square
    // at (549, 9), painting from (3, 3).
    void place(const QRect& drawn) {
        setGeometry(drawn.adjusted(-ringMargin, -ringMargin, ringMargin, ringMargin));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(&p, rect().adjusted(ringMargin, ringMargin, -ringMargin, -ringMargin), text(), palette());
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.setBrush(Qt::NoBrush);
            // The stroke fills the outer 2 pixels, which leaves 1 of the 3-pixel margin free
            // between the ring and the drawing.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }

private:
    Painter paint_;
};

// Fixes the colour in the label's own palette, where a later theme change will not replace it;
// restyle therefore has to call this again.
void setSecondary(QLabel* label, const QPalette& from) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Style::fg(Style::Level::secondary, from));
    label->setPalette(pal);
}

}  // namespace

HistoryScreen::HistoryScreen(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), list_(new HistoryList(QTimeZone::systemTimeZone(), QLocale(), this)) {
    setObjectName(QStringLiteral("historyScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->setSpacing(8);
    auto* box = new SearchCapsule(this);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(8, 6, 8, 6);
    boxRow->setSpacing(6);
    searchSymbol_ = new QLabel(box);
    searchSymbol_->setProperty("symbol", QStringLiteral("magnifyingglass"));
    boxRow->addWidget(searchSymbol_);
    search_ = new QLineEdit(box);
    search_->setObjectName(QStringLiteral("historySearch"));
    search_->setFrame(false);
    search_->setPlaceholderText(tr("Search songs, artists, stations"));
    search_->setAccessibleName(tr("Search songs, artists, stations"));
    // The box draws the field's background.
    QPalette clear = search_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    search_->setPalette(clear);
    boxRow->addWidget(search_, 1);
    bar->addWidget(box, 1);

    export_ = new QPushButton(Symbols::icon(QStringLiteral("square.and.arrow.up")), tr("Export CSV"), this);
    export_->setObjectName(QStringLiteral("exportHistory"));
    export_->setProperty("symbol", QStringLiteral("square.and.arrow.up"));
    export_->setToolTip(tr("Save the song history as a spreadsheet file"));
    export_->setAccessibleName(tr("Export CSV"));
    bar->addWidget(export_);
    clear_ = new QPushButton(tr("Clear…"), this);
    clear_->setObjectName(QStringLiteral("clearHistory"));
    clear_->setAccessibleName(tr("Clear…"));
    bar->addWidget(clear_);
    column->addLayout(bar);

    auto* divider = makeDivider(this);
    column->addWidget(divider);

    content_ = new QStackedWidget(this);
    view_ = new QListView(content_);
    view_->setObjectName(QStringLiteral("historyList"));
    view_->setAccessibleName(tr("Song History"));
    view_->setModel(list_);
    // A view does not take ownership of its delegate or model, so the delegate gets the view as
    // parent and list_ was given the screen.
    delegate_ = new HistoryRowDelegate(model_, view_);
    view_->setItemDelegate(delegate_);
    // Lets the view measure one row and use that for the rest, which holds because the delegate's
    // sizeHint is the same for headers and plays.
    view_->setUniformItemSizes(true);
    // Rows are not selected, but the current index still moves with the keyboard; the focus ring
    // and the row buttons follow that.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setMouseTracking(true);
    // The cards are filled with a colour other than the plain window colour, so they stand out
    // against this background.
    view_->viewport()->setBackgroundRole(QPalette::Window);
    content_->addWidget(view_);

    empty_ = new QWidget(content_);
    empty_->setObjectName(QStringLiteral("historyEmpty"));
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    emptySymbol_ = new QLabel(empty_);
    emptySymbol_->setProperty("symbol", QStringLiteral("music.note.list"));
    emptyColumn->addWidget(emptySymbol_, 0, Qt::AlignHCenter);
    auto* emptyTitle = new QLabel(tr("Songs you hear show up here"), empty_);
    emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    emptyTitle->setFont(TextStyle::font(TextStyle::Style::title3));
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    emptyDetail_ = new QLabel(tr("When a station sends the song name, Tolvane keeps it here, with a button "
                                 "to find it on Apple Music."),
                              empty_);
    emptyDetail_->setObjectName(QStringLiteral("emptyDetail"));
    emptyDetail_->setWordWrap(true);
    emptyDetail_->setAlignment(Qt::AlignHCenter);
    emptyDetail_->setMaximumWidth(emptyDetailWidth);
    // Aligned in a row of its own, so the wrapped text takes up to its width rather than its
    // one-line guess.
    auto* detailRow = new QHBoxLayout;
    detailRow->addStretch(1);
    // The large stretch gives the label nearly all the width until it reaches its maximum of 380;
    // beyond that the two sides share the rest and keep it centred.
    detailRow->addWidget(emptyDetail_, 100);
    detailRow->addStretch(1);
    emptyColumn->addLayout(detailRow);
    emptyColumn->addStretch(1);
    content_->addWidget(empty_);
    column->addWidget(content_, 1);

    // The query comes first, since showContent chooses the page by the count of plays the new
    // search keeps.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        list_->setQuery(text);
        showContent();
    });
    connect(export_, &QPushButton::clicked, this, [this] { model_.exportHistory(); });
    connect(clear_, &QPushButton::clicked, this, &HistoryScreen::askToClear);
    connect(delegate_, &HistoryRowDelegate::copyClicked, this, &HistoryScreen::copySong);
    connect(delegate_, &HistoryRowDelegate::musicClicked, this, &HistoryScreen::openSong);
    // This signal may come for changes outside the history; setHistory compares first and works
    // nothing out again when the plays are the same.
    connect(&model_, &AppModel::libraryChanged, this, &HistoryScreen::readHistory);
    // The delegate reads the label and colours while painting, so repainting the viewport is
    // enough for the rows.
    for (auto signal : {&AppModel::appleMusicMatchingChanged, &AppModel::themeChanged})
        connect(&model_, signal, view_->viewport(), qOverload<>(&QWidget::update));

    // The list's rows are drawn, so the current row's buttons are widgets laid over it, after the
    // list in the keyboard's order.
    rowMusic_ = new RowButton(&HistoryRowDelegate::paintMusicLink, this);
    rowMusic_->setObjectName(QStringLiteral("rowMusicButton"));
    rowMusic_->setToolTip(tr("Find this song on Apple Music"));
    rowMusic_->setAccessibleDescription(tr("Find this song on Apple Music"));
    // A lambda without captures converts to the plain function pointer that RowButton holds; this
    // one drops the label, which the copy button does not use.
    rowCopy_ = new RowButton([](QPainter* p, const QRect& r, const QString&,
                                const QPalette& pal) { HistoryRowDelegate::paintCopyButton(p, r, pal); },
                             this);
    rowCopy_->setObjectName(QStringLiteral("rowCopyButton"));
    rowCopy_->setAccessibleName(tr("Copy Song Name"));
    rowMusic_->hide();
    rowCopy_->hide();
    setTabOrder(view_, rowMusic_);
    setTabOrder(rowMusic_, rowCopy_);
    // The index is looked up at the click, not stored, as the pair serves whichever row is
    // current.
    connect(rowMusic_, &QAbstractButton::clicked, this, [this] { openSong(view_->currentIndex()); });
    connect(rowCopy_, &QAbstractButton::clicked, this, [this] { copySong(view_->currentIndex()); });
    // The selection model is made by setModel, so this must come after it; giving the view another
    // model would need a new connection.
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &HistoryScreen::placeRowButtons);
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, &HistoryScreen::placeRowButtons);
    view_->viewport()->installEventFilter(this);
    // The play is noted by id while the old rows still exist, because a row number may mean
    // another play after the reset.
    connect(list_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const SongPlay* play = list_->playAt(view_->currentIndex());
        currentPlay_ = play ? std::optional(play->id) : std::nullopt;
    });
    // Connected after setModel, so the view has already handled the reset and dropped its current
    // index when this runs. If the search left the play out, no row is made current here.
    connect(list_, &QAbstractItemModel::modelReset, this, [this] {
        // A new song or a new search keeps the keyboard on the play it was on.
        if (currentPlay_) {
            const QModelIndex again = list_->indexOfPlay(*currentPlay_);
            if (again.isValid())
                view_->selectionModel()->setCurrentIndex(again, QItemSelectionModel::NoUpdate);
        }
        // Needed even if no current index was restored: the selection model resets without
        // emitting currentChanged, and the buttons would stay over the old place.
        placeRowButtons();
    });
    // The other label has another width, so the link must be placed again as well as repainted.
    connect(&model_, &AppModel::appleMusicMatchingChanged, this, &HistoryScreen::placeRowButtons);

    restyle();
    // Must stay last: it ends in placeRowButtons, which uses the view, the delegate and both row
    // buttons.
    readHistory();
}

void HistoryScreen::placeRowButtons() {
    const QModelIndex current = view_->currentIndex();
    const QRect row = view_->visualRect(current);
    // The buttons are children of the screen and not of the viewport, so nothing would clip them
    // at the list's edge; a row scrolled partly out therefore gets none. Headers and an invalid
    // index fail the playAt test.
    const bool shown = content_->currentWidget() == view_ && list_->playAt(current) &&
                       view_->viewport()->rect().contains(row);
    if (!shown) {
        // Focus moves back to the list before the hiding, since Qt hands the focus of a hidden
        // widget to the next one in the tab order.
        if (rowMusic_->hasFocus() || rowCopy_->hasFocus()) view_->setFocus(Qt::OtherFocusReason);
        rowMusic_->hide();
        rowCopy_->hide();
        // With no row set, the delegate paints the buttons of this row again; the repaint makes
        // that visible.
        delegate_->setButtonsRow(-1);
        view_->viewport()->update();
        return;
    }
    const QString label = delegate_->musicLabel();
    const HistoryRowDelegate::Parts parts = HistoryRowDelegate::layout(row, label);
    // visualRect answers in the viewport's coordinates, while the buttons are positioned in the
    // screen's.
    const QPoint offset = view_->viewport()->mapTo(this, QPoint(0, 0));
    rowMusic_->setText(label);
    rowMusic_->setAccessibleName(label);
    // The header declares these as QAbstractButton because RowButton is local to this file; the
    // constructor makes both as RowButton, so the cast holds.
    static_cast<RowButton*>(rowMusic_)->place(parts.music.translated(offset));
    static_cast<RowButton*>(rowCopy_)->place(parts.copy.translated(offset));
    rowMusic_->show();
    rowCopy_->show();
    rowMusic_->raise();
    rowCopy_->raise();
    delegate_->setButtonsRow(current.row());
    view_->viewport()->update();
}

bool HistoryScreen::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the resize before the viewport does, when the rows still have their old
    // rectangles. The queued call runs once the event has been dealt with.
    if (watched == view_->viewport() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &HistoryScreen::placeRowButtons, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// Null before the dialog is first asked for and again once it has finished.
QMessageBox* HistoryScreen::confirmation() const {
    return confirm_.data();
}

void HistoryScreen::readHistory() {
    list_->setHistory(model_.library().history);
    // Looks at the whole history and not at the search, so a search without matches leaves both
    // buttons enabled.
    const bool any = !model_.library().history.empty();
    export_->setEnabled(any);
    clear_->setEnabled(any);
    showContent();
}

void HistoryScreen::showContent() {
    content_->setCurrentWidget(list_->keptCount() > 0 ? static_cast<QWidget*>(view_) : empty_);
    // Placed again after the page switch: a reset of the list has already called this, but with
    // the former page still current.
    placeRowButtons();
}

void HistoryScreen::askToClear() {
    // One dialog at a time: open() below returns at once, so this could otherwise be reached again
    // while it is up.
    if (confirm_) return;
    confirm_ = new QMessageBox(this);
    confirm_->setObjectName(QStringLiteral("clearHistoryConfirmation"));
    confirm_->setIcon(QMessageBox::Warning);
    confirm_->setWindowTitle(tr("Clear the whole song history?"));
    confirm_->setText(tr("Clear the whole song history?"));
    QPushButton* clear = confirm_->addButton(tr("Clear History"), QMessageBox::DestructiveRole);
    clear->setObjectName(QStringLiteral("confirmClearHistory"));
    confirm_->addButton(QMessageBox::Cancel);
    // Pressing Enter cancels; clearing takes a deliberate choice.
    confirm_->setDefaultButton(QMessageBox::Cancel);
    confirm_->setWindowModality(Qt::WindowModal);
    QMessageBox* box = confirm_;
    connect(box, &QMessageBox::finished, this, [this, box, clear] {
        const bool confirmed = box->clickedButton() == clear;
        box->deleteLater();
        // deleteLater keeps the box alive until the event loop runs, so the pointer is emptied by
        // hand. It is done before the edit, so that anything the edit sets off finds no
        // confirmation open.
        confirm_ = nullptr;
        if (confirmed) model_.editLibrary([](Library& library) { library.clearHistory(); });
    });
    confirm_->open();
}

// Headers and invalid indexes give a null play, and the clipboard is then left as it was.
void HistoryScreen::copySong(const QModelIndex& index) {
    const SongPlay* play = list_->playAt(index);
    if (!play) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(play->song.display()));
}

void HistoryScreen::openSong(const QModelIndex& index) {
    if (const SongPlay* play = list_->playAt(index)) model_.openInAppleMusic(play->song);
}

// The symbols are pixmaps with their colour already in them, so a new palette means making them
// again, at the screen's current pixel ratio.
void HistoryScreen::restyle() {
    const qreal dpr = devicePixelRatioF();
    searchSymbol_->setPixmap(Symbols::pixmap(QStringLiteral("magnifyingglass"), searchSymbolSize,
                                             Style::fg(Style::Level::secondary, palette()), dpr));
    emptySymbol_->setPixmap(Symbols::pixmap(QStringLiteral("music.note.list"), emptySymbolSize,
                                            Style::fg(Style::Level::tertiary, palette()), dpr));
    setSecondary(emptyDetail_, palette());
}

void HistoryScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // restyle sets palettes on child labels and not on this widget, so it does not bring this
    // event back here.
    if (event->type() == QEvent::PaletteChange) restyle();
}

}  // namespace tolvane
