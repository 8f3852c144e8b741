/*
 * Builds the song history page and keeps it in step with the model. Library changes enter through
 * readHistory() and typing through the list's query, and both paths end in showContent(), which
 * picks the list or the empty page. The row delegate reports clicks as a model index, which is
 * turned back into a song through the list before the clipboard or the model is used. Clearing
 * goes through a dialog that doesn't block, so its answer arrives later in a handler. Colours
 * baked into pixmaps and label palettes are redone by restyle() on each palette change.
 */
#include "app/views/HistoryScreen.h"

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
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/AppModel.h"
#include "app/views/HistoryList.h"
#include "app/views/HistoryRowDelegate.h"
#include "app/views/Style.h"
#include "app/views/Symbols.h"
#include "app/views/TextStyle.h"

namespace tolvane {

namespace {

constexpr int emptySymbolSize = 40;
constexpr int emptyDetailWidth = 380;
constexpr int searchSymbolSize = 14;

// The rounded field behind the search symbol and text.
class SearchBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colour is read from the palette at paint time, so unlike the pixmaps in restyle() it
    // needs no refresh of its own.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(box, Style::fg(Style::Level::quaternary, 0.5, palette()));
    }
};

// `from` is kept apart from the label's own palette, because after the first call the label's text
// colour is already the secondary one and no longer follows the theme. The other roles of the
// label's palette are kept.
void setSecondary(QLabel* label, const QPalette& from) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Style::fg(Style::Level::secondary, from));
    label->setPalette(pal);
}

}  // namespace

// The closing restyle() and readHistory() calls use the labels, buttons, list and pages, so they
// must stay after all of these are built.
HistoryScreen::HistoryScreen(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), list_(new HistoryList(QTimeZone::systemTimeZone(), QLocale(), this)) {
    setObjectName(QStringLiteral("historyScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->setSpacing(8);
    auto* box = new SearchBox(this);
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

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    content_ = new QStackedWidget(this);
    view_ = new QListView(content_);
    view_->setObjectName(QStringLiteral("historyList"));
    view_->setAccessibleName(tr("Song History"));
    view_->setModel(list_);
    delegate_ = new HistoryRowDelegate(model_, view_);
    view_->setItemDelegate(delegate_);
    // The view may then use one row's size for all, which spares measuring a long history. This
    // holds only while the delegate gives every row the same height.
    view_->setUniformItemSizes(true);
    // Rows can't be selected; they are acted on through the delegate's signals instead.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setFrameShape(QFrame::NoFrame);
    // Mouse moves now reach the view even with no button held.
    view_->setMouseTracking(true);
    // Gives the list the page's background instead of the usual one for item views.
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
    // The text's stretch of 100 against 1 on each side gives it nearly all of a narrow row: of 204
    // free pixels it gets 200. Once it reaches its maximum width, the side stretches share the
    // rest and keep it centred.
    detailRow->addWidget(emptyDetail_, 100);
    detailRow->addStretch(1);
    emptyColumn->addLayout(detailRow);
    emptyColumn->addStretch(1);
    content_->addWidget(empty_);
    column->addWidget(content_, 1);

    // The query must be set first, as showContent() counts the rows that pass it. A search without
    // matches therefore shows the empty page too.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        list_->setQuery(text);
        showContent();
    });
    connect(export_, &QPushButton::clicked, this, [this] { model_.exportHistory(); });
    connect(clear_, &QPushButton::clicked, this, &HistoryScreen::askToClear);
    connect(delegate_, &HistoryRowDelegate::copyClicked, this, &HistoryScreen::copySong);
    connect(delegate_, &HistoryRowDelegate::musicClicked, this, &HistoryScreen::openSong);
    connect(&model_, &AppModel::libraryChanged, this, &HistoryScreen::readHistory);
    // Both signals only call for a repaint of the rows, not a new read of the history. The
    // viewport is the target because an item view paints there, and qOverload picks the update()
    // without arguments.
    for (auto signal : {&AppModel::appleMusicMatchingChanged, &AppModel::themeChanged})
        connect(&model_, signal, view_->viewport(), qOverload<>(&QWidget::update));

    restyle();
    readHistory();
}

// Null when no dialog is open.
QMessageBox* HistoryScreen::confirmation() const {
    return confirm_.data();
}

void HistoryScreen::readHistory() {
    list_->setHistory(model_.library().history);
    // The buttons follow the whole history, not the search result, so they stay enabled when a
    // search matches nothing.
    const bool any = !model_.library().history.empty();
    export_->setEnabled(any);
    clear_->setEnabled(any);
    showContent();
}

void HistoryScreen::showContent() {
    content_->setCurrentWidget(list_->keptCount() > 0 ? static_cast<QWidget*>(view_) : empty_);
}

void HistoryScreen::askToClear() {
    // A second request while the dialog is open leaves that dialog as it is.
    if (confirm_) return;
    confirm_ = new QMessageBox(this);
    confirm_->setObjectName(QStringLiteral("clearHistoryConfirmation"));
    confirm_->setIcon(QMessageBox::Warning);
    confirm_->setWindowTitle(tr("Clear the whole song history?"));
    confirm_->setText(tr("Clear the whole song history?"));
    QPushButton* clear = confirm_->addButton(tr("Clear History"), QMessageBox::DestructiveRole);
    clear->setObjectName(QStringLiteral("confirmClearHistory"));
    confirm_->addButton(QMessageBox::Cancel);
    // Return then cancels, so the history isn't cleared by a stray key press.
    confirm_->setDefaultButton(QMessageBox::Cancel);
    confirm_->setWindowModality(Qt::WindowModal);
    QMessageBox* box = confirm_;
    // The clicked button is read before the dialog is let go, and any answer but the clear button,
    // such as Escape, changes nothing. The dialog is still emitting here, hence deleteLater().
    // `confirm_` is reset at once, so a new dialog can be opened before the old one is destroyed,
    // and the library is edited last, when no confirmation is pending.
    connect(box, &QMessageBox::finished, this, [this, box, clear] {
        const bool confirmed = box->clickedButton() == clear;
        box->deleteLater();
        confirm_ = nullptr;
        if (confirmed) model_.editLibrary([](Library& library) { library.clearHistory(); });
    });
    // Returns at once; the answer is handled in the lambda above.
    confirm_->open();
}

// The check comes before the clipboard is cleared, so an index without a song leaves its contents
// alone.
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

// The pixmaps hold a fixed colour and pixel ratio, so they must be drawn again when the palette
// changes. Setting the detail label's palette sends the change event to that label and not to this
// widget, so this doesn't call itself again.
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
    if (event->type() == QEvent::PaletteChange) restyle();
}

}  // namespace tolvane
