/*
 * Shows a search field over a list of commands and stations and runs the chosen one. Each change
 * of the text, or of the data behind the list, goes through reload(), which asks items() for the
 * rows, resizes the panel and restores the selection. The selected row lives in index_ and is
 * passed to the list model by setIndex(); the view's own selection is off. Keys arrive through an
 * event filter on the field, which keeps the focus throughout, and both Return and a click end in
 * runSelected(). That closes the palette first and then runs the row's action.
 */
#include "app/views/palette/CommandPalette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/AppModel.h"
#include "app/views/palette/PaletteListModel.h"
#include "app/views/palette/PaletteRowDelegate.h"
#include "app/views/toolkit/LogoCache.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

namespace {

constexpr int headerPadding = 14;
constexpr int headerSpacing = 8;
constexpr int headerSymbol = 18;
constexpr int emptyPadding = 20;
constexpr int cornerRadius = 14;
// The regular material: between the window and the base colour, nearly opaque over the dimmed window.
constexpr qreal materialOpacity = 0.96;
// Keeps the first and last rows off the divider and the rounded corners.
constexpr int listInset = 6;

// Shift and the keypad flag are let through on purpose of the mask, so Enter on the number pad
// still counts. With Ctrl, Alt or Meta held the key is left to the field and the window.
bool isPaletteKey(const QKeyEvent& key) {
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (key.key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return true;
        default:
            return false;
    }
}

}  // namespace

CommandPalette::CommandPalette(AppModel& model, LogoCache* logos, QWidget* parent)
    : QFrame(parent), model_(model) {
    setObjectName(QStringLiteral("commandPalette"));
    setAccessibleName(tr("Command Palette"));
    setFixedWidth(panelWidth);
    // Clicks on the panel never reach the dimmed layer, which would close it.
    setAttribute(Qt::WA_NoMousePropagation);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(headerPadding, headerPadding, headerPadding, headerPadding);
    header->setSpacing(headerSpacing);
    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("paletteSymbol"));
    symbol->setProperty("symbol", QStringLiteral("command"));
    symbol->setPixmap(Symbols::pixmap(QStringLiteral("command"), headerSymbol, Tint::color(palette()),
                                      devicePixelRatioF()));
    symbol->setAccessibleName(tr("Command"));
    header->addWidget(symbol);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("paletteField"));
    field_->setFrame(false);
    field_->setFont(TextStyle::font(TextStyle::Style::title3, font()));
    field_->setPlaceholderText(tr("Play a station, open a mood, sort, filter…"));
    field_->setAccessibleName(tr("Command Palette Search"));
    QPalette fieldColors = field_->palette();
    // A transparent base lets the panel's painted material show through the field.
    fieldColors.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(fieldColors);
    // The filter sees the keys before the field does, which would otherwise handle some of them
    // itself.
    field_->installEventFilter(this);
    header->addWidget(field_, 1);
    column->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("paletteDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette dividerColors = divider->palette();
    dividerColors.setColor(QPalette::WindowText, Style::fg(Style::Level::quaternary, palette()));
    divider->setPalette(dividerColors);
    column->addWidget(divider);

    rows_ = new PaletteListModel(this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("paletteList"));
    list_->setAccessibleName(tr("Commands and Stations"));
    list_->setModel(rows_);
    list_->setItemDelegate(new PaletteRowDelegate(logos, model_.offline(), list_));
    list_->setFrameShape(QFrame::NoFrame);
    // A click on a row must not take the focus, or typing and the arrow keys would stop reaching
    // the field.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMouseTracking(false);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& at) {
        // The index has to move first, because runSelected() acts on index_ and not on the clicked
        // row.
        setIndex(at.row());
        runSelected();
    });
    // A logo may arrive after its row was drawn. Repainting the viewport is enough, as the rows
    // themselves stay the same; qOverload<>() picks the update() without arguments.
    if (logos) connect(logos, &LogoCache::logoReady, list_->viewport(), qOverload<>(&QWidget::update));
    column->addSpacing(listInset);
    column->addWidget(list_);

    emptyState_ = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(emptyState_);
    emptyLayout->setContentsMargins(emptyPadding, emptyPadding, emptyPadding, emptyPadding);
    empty_ = new QLabel(tr("Nothing matches"), emptyState_);
    empty_->setObjectName(QStringLiteral("paletteEmpty"));
    QPalette emptyColors = empty_->palette();
    emptyColors.setColor(QPalette::WindowText, Style::fg(Style::Level::secondary, palette()));
    empty_->setPalette(emptyColors);
    emptyLayout->addWidget(empty_);
    column->addWidget(emptyState_);
    column->addSpacing(listInset);

    connect(field_, &QLineEdit::textChanged, this, [this] { reload(true); });
    // Whatever the list reads redraws it for the same query, keeping the selected position.
    const auto follow = [this] { reload(false); };
    connect(&model_.player(), &Player::stateChanged, this, follow);
    connect(&model_.player(), &Player::stationChanged, this, follow);
    // The list in braces needs one pointer type, so a signal with different arguments would need a
    // connection of its own.
    for (const auto signal : {&AppModel::filterChanged, &AppModel::libraryChanged, &AppModel::catalogChanged,
                              &AppModel::topTagsChanged, &AppModel::hideExplicitChanged})
        connect(&model_, signal, this, follow);

    reload(true);
}

QString CommandPalette::query() const {
    return field_->text();
}

const QVector<PaletteItem>& CommandPalette::shownItems() const {
    return rows_->items();
}

void CommandPalette::focusField() {
    field_->setFocus(Qt::PopupFocusReason);
}

// Cuts the connections first: deleteLater() leaves the object alive until control returns to the
// event loop, and a signal in between would reload a palette that is on its way out. Deleting at
// once would be wrong too, since closing can start inside this object's own key or click handler.
void CommandPalette::retire() {
    disconnect(&model_, nullptr, this, nullptr);
    disconnect(&model_.player(), nullptr, this, nullptr);
    hide();
    deleteLater();
}

// The order matters: the rows come first, then the height, and the selection last, so that
// scrolling works with the new rows in a list of the new size. With toFirstRow false the index is
// unchanged, so setIndex() marks the row again without scrolling.
void CommandPalette::reload(bool toFirstRow) {
    rows_->setItems(items(model_, field_->text()));
    const bool empty = rows_->items().isEmpty();
    list_->setVisible(!empty);
    emptyState_->setVisible(empty);
    fitList();
    if (toFirstRow) index_ = -1;  // so that the first row counts as a change and scrolls
    setIndex(toFirstRow ? 0 : index_);
}

// Adds up row heights, where a row with a subtitle may differ from one without, and stops once the
// limit is reached, so a long result is not measured to its end. If rows were 40 high and the
// limit 300, the eighth would bring 320 and the list would get 300.
void CommandPalette::fitList() {
    int height = 0;
    for (const PaletteItem& item : rows_->items()) {
        height += PaletteRowDelegate::rowHeight(list_->font(), !item.subtitle.isEmpty());
        if (height >= listMaxHeight) break;
    }
    list_->setFixedHeight(std::min(height, listMaxHeight));
    adjustSize();
}

void CommandPalette::setIndex(int index) {
    const bool changed = index != index_;
    index_ = index;
    // Done even for an unchanged index, as the model may just have received new rows.
    rows_->setSelectedRow(index);
    if (changed && index >= 0 && index < rows_->rowCount())
        list_->scrollTo(rows_->index(index), QAbstractItemView::EnsureVisible);
}

void CommandPalette::runSelected() {
    // With no rows reload(true) still leaves index_ at 0, and this check makes Return do nothing
    // then.
    if (index_ < 0 || index_ >= rows_->rowCount()) return;
    // A copy: closing retires this palette, and the action may change what the list shows.
    const std::function<void()> run = rows_->item(index_).run;
    // From here on only the local copy is used, no member. Closing first also means that the
    // action runs with the palette already gone.
    model_.setShowPalette(false);
    // Calling an empty std::function would throw, so a row without an action just closes the
    // palette.
    if (run) run();
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_) return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // These keys are the palette's, whatever shortcuts the window has.
        if (isPaletteKey(*static_cast<QKeyEvent*>(event))) {
            // Accepting the override makes Qt deliver the key as an ordinary KeyPress, handled
            // further down, instead of triggering a shortcut.
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The palette is modal: the keyboard stays in its field.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return true;
    if (!isPaletteKey(*key)) return false;
    const int count = rows_->rowCount();
    switch (key->key()) {
        case Qt::Key_Down:
            // Stops at the last row without wrapping: with 5 rows, index 4 stays 4. The inner
            // max() keeps the result at 0 for an empty list, where count - 1 would be -1.
            setIndex(std::min(index_ + 1, std::max(count - 1, 0)));
            break;
        case Qt::Key_Up:
            setIndex(std::max(index_ - 1, 0));
            break;
        case Qt::Key_Escape:
            model_.setShowPalette(false);
            break;
        default:
            runSelected();
            break;
    }
    return true;
}

void CommandPalette::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on the path, so moving the shape in by half a pixel keeps the whole
    // outline inside the widget and on full pixels.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, cornerRadius, cornerRadius);
    const QColor window = palette().color(QPalette::Window), base = palette().color(QPalette::Base);
    // Each channel is the mean of the two colours: 0.8 and 1.0 give 0.9.
    QColor material =
        QColor::fromRgbF((window.redF() + base.redF()) / 2, (window.greenF() + base.greenF()) / 2,
                         (window.blueF() + base.blueF()) / 2, materialOpacity);
    p.fillPath(path, material);
    p.setPen(QPen(Style::fg(Style::Level::quaternary, palette()), 1.0));
    p.drawPath(path);
}

}  // namespace tolvane
