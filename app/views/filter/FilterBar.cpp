/*
 * Joins the search field, sort menu, Filters popup, collection button and chip row into a bar that
 * edits the model's query. User actions write to the model, and the model's signals run the read
 * functions, which copy its state back into the widgets. The widgets are therefore wired to
 * signals that only the user sets off, so that reading does not write again. readSection() decides
 * which controls are visible and must come before readFilter(), which places the badge by it. The
 * popup keeps its open state in showFilters_, however it is closed.
 */
#include "app/views/filter/FilterBar.h"

#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "app/AppModel.h"
#include "app/views/filter/ChipRow.h"
#include "app/views/filter/FilterPanel.h"
#include "app/views/toolkit/QueryTitles.h"
#include "app/views/toolkit/ScreenFit.h"
#include "app/views/toolkit/SearchCapsule.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

namespace {

constexpr int symbolSide = 16;

// The number of active criteria on a tint-coloured circle.
class CountBadge : public QWidget {
public:
    explicit CountBadge(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("filtersBadge"));
        QFont f = TextStyle::font(TextStyle::Style::caption2);
        f.setBold(true);
        setFont(f);
        // The badge lies over a corner of the Filters button, so clicks on it have to pass through
        // to what is below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QString text() const { return text_; }
    void setCount(int64_t count) {
        text_ = QString::number(count);
        setAccessibleName(text_);
        const QFontMetrics fm(font());
        // The longer of the text's two sides is used for both, which keeps the ellipse a circle: a
        // text 14 wide and 12 high gives 14 + 6 = 20. The size can change here, so the badge has
        // to be placed again afterwards.
        const int side = std::max(fm.horizontalAdvance(text_), fm.height()) + 2 * padding;
        setFixedSize(side, side);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Tint::color());
        p.drawEllipse(QRectF(rect()));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    static constexpr int padding = 3;
    QString text_;
};

// The Filters popup. A click outside closes it; a click on the button that opened it only closes
// it, so that the button works as a toggle.
class FilterPopup : public QFrame {
public:
    // The opener is the parent, which ties the popup's life to the button. The scroll area takes
    // ownership of the content, so the panel is deleted along with the popup.
    FilterPopup(QWidget* opener, QWidget* content, std::function<void()> hidden)
        : QFrame(opener, Qt::Popup), opener_(opener), hidden_(std::move(hidden)) {
        setObjectName(QStringLiteral("filterPopup"));
        setFrameShape(QFrame::StyledPanel);
        setAttribute(Qt::WA_DeleteOnClose);
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("filterPopupScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setWidget(content);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(scroll);
        scroll_ = scroll;
    }

    // Below the opener, as tall as the panel where the screen allows. On Wayland the opener's place
    // on the screen is not known (its global position is the window's own): the compositor keeps
    // the popup on the screen there.
    void place() {
        const QPoint below = opener_->mapToGlobal(QPoint(0, opener_->height() + 2));
        const QRect screen = opener_->screen() ? opener_->screen()->availableGeometry() : QRect();
        const QSize panel = scroll_->widget()->sizeHint();
        // The 2 covers the layout's margin of 1 on either side. Room for the vertical scroll bar
        // is set aside from the start, because a panel narrowed by it could not be scrolled
        // sideways.
        const int width = panel.width() + 2 + scroll_->verticalScrollBar()->sizeHint().width();
        int height = panel.height() + 2;
        int x = below.x();
        if (screen.isValid() && ScreenFit::positionsKnown()) {
            // Keeps 8 pixels free below: with the screen's bottom at 1079 and the popup's top at
            // 100, at most 971 remain.
            height = std::min(height, screen.bottom() - below.y() - 8);
            // A popup 300 wide, wanted at 1700 on a screen from 0 to 1919, moves left to 1619. The
            // inner max keeps the bounds in order when the popup is wider than the screen, as
            // std::clamp requires.
            x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() - width));
        } else if (screen.isValid()) {
            // Without a usable position only the height can be limited, by the whole screen less
            // 16.
            height = std::min(height, screen.height() - 16);
        }
        // Never less than 200 high, even where the space below the button is smaller.
        setGeometry(x, below.y(), width, std::max(height, 200));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint global = event->globalPosition().toPoint();
        const bool onOpener = opener_->rect().contains(opener_->mapFromGlobal(global));
        // After a press outside closes a popup, Qt may send that press on to the widget beneath.
        // On the opener it would count as a new click and open the popup again, so replay is
        // switched off there and on elsewhere. It has to be set before the base handler, which
        // does the closing.
        setAttribute(Qt::WA_NoMouseReplay, onOpener);
        QFrame::mousePressEvent(event);
    }

    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        // Hiding is the one step that closing by button, by Escape and by an outside click have in
        // common, so the opener's state is reset from here.
        if (hidden_) hidden_();
    }

private:
    QWidget* opener_;
    std::function<void()> hidden_;
    QScrollArea* scroll_;
};

QToolButton* barButton(QWidget* parent, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setIconSize(QSize(symbolSide, symbolSide));
    return b;
}

}  // namespace

FilterBar::FilterBar(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      capsule_(new SearchCapsule(this)),
      glass_(new QLabel(capsule_)),
      field_(new QLineEdit(capsule_)),
      clear_(new QToolButton(capsule_)),
      sortButton_(barButton(this, "sortMenuButton")),
      sortMenu_(new QMenu(sortButton_)),
      sortGroup_(new QActionGroup(sortMenu_)),
      filtersButton_(barButton(this, "filtersButton")),
      badge_(new CountBadge(this)),
      collectionButton_(barButton(this, "collectionButton")),
      chipRow_(new ChipRow(model, this)) {
    setObjectName(QStringLiteral("filterBar"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 10, 12, 10);
    stack->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    stack->addLayout(top);
    stack->addWidget(chipRow_);

    // The search capsule.
    auto* capsuleRow = new QHBoxLayout(capsule_);
    capsuleRow->setContentsMargins(8, 6, 8, 6);
    capsuleRow->setSpacing(6);
    glass_->setProperty("symbol", QStringLiteral("magnifyingglass"));
    glass_->setFixedSize(symbolSide, symbolSide);
    capsuleRow->addWidget(glass_);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setFrame(false);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A transparent base lets the capsule show through the field.
    QPalette clearBase = field_->palette();
    clearBase.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(clearBase);
    // The filter catches the Down key before the line edit handles it.
    field_->installEventFilter(this);
    capsuleRow->addWidget(field_, 1);
    clear_->setObjectName(QStringLiteral("searchClear"));
    clear_->setAutoRaise(true);
    clear_->setAccessibleName(tr("Clear Search"));
    clear_->setToolTip(tr("Clear Search"));
    clear_->setProperty("symbol", QStringLiteral("xmark.circle.fill"));
    clear_->setIconSize(QSize(14, 14));
    clear_->setCursor(Qt::ArrowCursor);
    // Without focus of its own, the button leaves the cursor in the search field when it is
    // clicked.
    clear_->setFocusPolicy(Qt::NoFocus);
    capsuleRow->addWidget(clear_);
    top->addWidget(capsule_, 1);

    // The sort menu.
    sortButton_->setPopupMode(QToolButton::InstantPopup);
    sortButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sortButton_->setToolTip(tr("Sort the list"));
    sortButton_->setAccessibleDescription(tr("Sort the list"));
    sortButton_->setMenu(sortMenu_);
    sortMenu_->setObjectName(QStringLiteral("sortMenu"));
    sortMenu_->addSection(tr("Sort By"));
    sortGroup_->setExclusive(true);
    for (StationSort sort : stationSortAllCases) {
        QAction* a = sortMenu_->addAction(Symbols::icon(sortSymbol(sort)), sortTitle(sort));
        a->setCheckable(true);
        // readSort() compares this number with the model's order to find the action to tick.
        a->setData(int(sort));
        a->setProperty("symbol", sortSymbol(sort));
        a->setIconVisibleInMenu(true);
        sortGroup_->addAction(a);
        // triggered comes only from the user's choice; the setChecked() calls in readSort() do not
        // emit it, so reading the order does not set it again.
        connect(a, &QAction::triggered, this, [this, sort] { model_.setSort(sort); });
    }
    sortMenu_->addSeparator();
    direction_ = sortMenu_->addAction(QString());
    direction_->setObjectName(QStringLiteral("sortDirection"));
    // Reverses the direction in effect, not the stored one, which may be unset: if the order runs
    // descending by default, the first click stores ascending.
    connect(direction_, &QAction::triggered, this,
            [this] { model_.setAscending(!effectiveAscending(model_.sort(), model_.ascending())); });
    top->addWidget(sortButton_);

    // The Filters button and its badge, which overhangs the button's corner and so lives on the bar.
    filtersButton_->setText(tr("Filters"));
    filtersButton_->setAccessibleName(tr("Filters"));
    filtersButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    filtersButton_->setProperty("symbol", QStringLiteral("line.3.horizontal.decrease.circle"));
    filtersButton_->setToolTip(tr("Country, language, bitrate, codec, HTTPS, HLS, stream health"));
    filtersButton_->setAccessibleDescription(filtersButton_->toolTip());
    filtersButton_->setCheckable(true);
    // The badge is outside the layout, so the bar watches the button's moves and resizes to follow
    // it.
    filtersButton_->installEventFilter(this);
    // The click has already flipped the checkable button, but showFilters_ decides what happens,
    // and setShowFilters() then sets the check mark to match.
    connect(filtersButton_, &QToolButton::clicked, this, [this] { setShowFilters(!showFilters_); });
    top->addWidget(filtersButton_);

    collectionButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // What a click does is decided from the model at that moment, not from the label on the
    // button.
    connect(collectionButton_, &QToolButton::clicked, this, [this] {
        if (model_.collectionIsModified())
            model_.updateCollection();
        else
            model_.setSheet(SheetKind::saveCollection());
    });
    top->addWidget(collectionButton_);

    // textEdited is not emitted by setText(), so readFilter() can fill the field without starting
    // a new write. For the same reason the clear button writes the empty text to the model, and
    // the field follows from there.
    connect(field_, &QLineEdit::textEdited, this, &FilterBar::writeText);
    connect(clear_, &QToolButton::clicked, this, [this] { writeText(QString()); });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        // Only a selected station the list shows; one the search hides is not played.
        const StationList& results = model_.results();
        if (const auto row = AppModel::firstListedSelection(results, model_.selection()))
            model_.play(results[*row]);
    });
    // The row's chips follow the filter and the top tags, which may come after the bar was built.
    connect(chipRow_, &ChipRow::rebuilt, this, &FilterBar::readChips);
    connect(&model_, &AppModel::searchFocusRequestChanged, this,
            [this] { field_->setFocus(Qt::ShortcutFocusReason); });
    connect(&model_, &AppModel::sectionChanged, this, &FilterBar::readSection);
    connect(&model_, &AppModel::filterChanged, this, &FilterBar::readFilter);
    for (auto signal : {&AppModel::sortChanged, &AppModel::ascendingChanged, &AppModel::locatingChanged})
        connect(&model_, signal, this, &FilterBar::readSort);
    // A change of the filter is missing here because readFilter() calls readCollection() itself.
    for (auto signal : {&AppModel::sortChanged, &AppModel::libraryChanged})
        connect(&model_, signal, this, &FilterBar::readCollection);
    applyColours();
    readSort();
    readFilter();
    // Comes last: it sets the visibility of the buttons and then runs readFilter() again, which
    // needs it for the badge.
    readSection();
}

FilterBar::~FilterBar() {
    // The popup is a descendant of the bar and its callback uses the bar's members. Left to the
    // base class destructor, it would be deleted after those members are gone.
    delete popup_;
}

QString FilterBar::placeholder(const Section& section) {
    switch (section.kind) {
        case Section::Kind::recents:
            return tr("Search recents");
        case Section::Kind::favorites:
            return tr("Search favorites");
        default:
            return tr("Search stations, genres, countries, languages");
    }
}

// An unset value means the order's own default, so the choice can stay open until the user picks a
// direction.
bool FilterBar::effectiveAscending(StationSort sort, std::optional<bool> ascending) {
    return ascending.value_or(defaultAscending(sort));
}

// Names what a click would bring, not the present state: while the list is ascending, the item
// reads "Descending".
QString FilterBar::directionItemTitle(StationSort sort, std::optional<bool> ascending) {
    return effectiveAscending(sort, ascending) ? tr("Descending") : tr("Ascending");
}

// Either is enough: a search text without criteria can be saved, and so can criteria without a
// text.
bool FilterBar::saveEnabled(const StationFilter& filter) {
    return !filter.text.empty() || filter.activeCount() > 0;
}

FilterPanel* FilterBar::filterPanel() const {
    return panel_;
}

bool FilterBar::searchFocused() const {
    return field_->hasFocus();
}

// The early return also ends the round trip in which closing the popup runs its callback. The
// state is set before close(), so the callback finds it already false and changes nothing further.
void FilterBar::setShowFilters(bool show) {
    if (show == showFilters_) return;
    showFilters_ = show;
    filtersButton_->setChecked(show);
    if (!show) {
        if (popup_) popup_->close();
        return;
    }
    if (popup_) popup_->deleteLater();
    // Each opening makes a new panel. It has no parent here; the popup's scroll area takes it
    // over.
    panel_ = new FilterPanel(model_);
    // However the popup goes (a click outside, Escape, the button), the state follows.
    auto* popup = new FilterPopup(filtersButton_, panel_, [this] {
        showFilters_ = false;
        filtersButton_->setChecked(false);
    });
    popup_ = popup;
    // Size and position are set before the popup is shown, so it does not appear elsewhere first.
    popup->place();
    popup->show();
}

// Replaces only the text in a copy of the current filter, so the other criteria survive. The
// model's filterChanged then brings the result back through readFilter().
void FilterBar::writeText(const QString& text) {
    StationFilter f = model_.filter();
    f.text = text.toStdString();
    model_.setFilter(std::move(f));
}

void FilterBar::readSection() {
    const bool query = model_.section().queriesCatalog();
    sortButton_->setVisible(query);
    filtersButton_->setVisible(query);
    collectionButton_->setVisible(query);
    readChips();
    field_->setPlaceholderText(placeholder(model_.section()));
    field_->setAccessibleName(field_->placeholderText());
    // The button that opens the popup is hidden in such a section, so an open popup goes with it.
    if (!query) setShowFilters(false);
    readFilter();
}

void FilterBar::readFilter() {
    const StationFilter& f = model_.filter();
    const QString text = QString::fromStdString(f.text);
    // While the user types, the field already holds this text. Setting it again would move the
    // cursor to the end and drop the undo history, so it is written only when the change came from
    // elsewhere.
    if (field_->text() != text) field_->setText(text);
    clear_->setVisible(!f.text.empty());
    const int64_t active = f.activeCount();
    static_cast<CountBadge*>(badge_)->setCount(active);
    // isHidden() asks about the button itself; isVisible() would also be false as long as the
    // window has not been shown, and the badge would be missing.
    badge_->setVisible(active > 0 && !filtersButton_->isHidden());
    placeBadge();
    readChips();
    readCollection();
}

// The chip row connected to filterChanged first, in its constructor, so on a new filter its list
// is up to date when readFilter() gets here. Changes of the top tags arrive through rebuilt()
// instead.
void FilterBar::readChips() {
    chipRow_->setVisible(model_.section().queriesCatalog() && !chipRow_->isEmpty());
}

void FilterBar::readSort() {
    const StationSort sort = model_.sort();
    // While the model is locating, its symbol takes the place of the order's, but the title keeps
    // naming the order.
    const QString symbol = model_.locating() ? QStringLiteral("location.circle") : sortSymbol(sort);
    sortButton_->setText(sortTitle(sort));
    sortButton_->setAccessibleName(sortTitle(sort));
    sortButton_->setProperty("symbol", symbol);
    sortButton_->setIcon(Symbols::icon(symbol));
    for (QAction* a : sortGroup_->actions()) a->setChecked(a->data().toInt() == int(sort));
    direction_->setText(directionItemTitle(sort, model_.ascending()));
}

void FilterBar::readCollection() {
    const bool modified = model_.collectionIsModified();
    // Set before the early return below, because it can change with each letter while the kind of
    // action stays the same. Updating is possible even when the filter is empty.
    collectionButton_->setEnabled(modified || saveEnabled(model_.filter()));
    // Runs on every keystroke: the button's label changes only with the kind of action.
    if (shownModified_ == modified) return;
    shownModified_ = modified;
    if (modified) {
        collectionButton_->setText(tr("Update Collection"));
        collectionButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
        collectionButton_->setIcon(QIcon());
        collectionButton_->setProperty("symbol", QString());
        collectionButton_->setToolTip(QString());
    } else {
        collectionButton_->setText(tr("Save"));
        collectionButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        collectionButton_->setIcon(Symbols::icon(QStringLiteral("sparkles.rectangle.stack")));
        collectionButton_->setProperty("symbol", QStringLiteral("sparkles.rectangle.stack"));
        collectionButton_->setToolTip(tr("Save these filters as a Smart Collection"));
    }
    collectionButton_->setAccessibleName(collectionButton_->text());
    collectionButton_->setAccessibleDescription(collectionButton_->toolTip());
}

void FilterBar::placeBadge() {
    if (badge_->isHidden()) return;
    // The label sits inside the button's bevel; the badge's corner goes 8 right and 8 up from it.
    const QRect label = filtersButton_->geometry().adjusted(4, 3, -4, -3);
    // Both widgets are children of the bar, so the button's geometry is in the coordinates move()
    // expects. With a button at 300, 10 sized 90 by 28, an offset of 8 and a badge 18 wide, the
    // label's right edge is at 386 and its top at 13, which puts the badge at 376, 5.
    badge_->move(label.right() + 1 + badgeOffset - badge_->width(), label.top() - badgeOffset);
    badge_->raise();
}

// The glass and the clear symbol are drawn in a fixed colour taken from the palette, so they have
// to be made again when the palette changes.
void FilterBar::applyColours() {
    const QColor secondary = Style::fg(Style::Level::secondary, palette());
    glass_->setPixmap(
        Symbols::pixmap(QStringLiteral("magnifyingglass"), symbolSide, secondary, devicePixelRatioF()));
    clear_->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), secondary));
    filtersButton_->setIcon(Symbols::icon(QStringLiteral("line.3.horizontal.decrease.circle")));
}

bool FilterBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        const StationList& results = model_.results();
        // A selection that the list shows is kept. If there is none, the first result is selected,
        // so the list has a current station when it receives the focus.
        if (!results.empty() && !AppModel::firstListedSelection(results, model_.selection()))
            model_.setSelection({results.front().id});
        field_->clearFocus();
        // The results are asked for again, since setting the selection goes through the model. An
        // empty list is not offered the focus.
        if (!model_.results().empty()) emit listFocusRequested();
        // The key is used up here and does not reach the line edit.
        return true;
    }
    // The event is passed on afterwards, as the button still has to handle its own move or resize.
    if (watched == filtersButton_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeBadge();
    return QWidget::eventFilter(watched, event);
}

void FilterBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColours();
}

}  // namespace tolvane
