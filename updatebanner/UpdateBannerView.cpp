/*
 * Builds the bar's widgets from the banner's current offer and sends the user's clicks back to the
 * banner. Each offerChanged signal runs rebuild, which throws away the old contents and makes a
 * new title and new buttons. Skip, Later and Install end in the banner's finish, while What's New
 * opens the browser or a NotesPopover, whose signals lead back into the view. The title picks the
 * longest of its three wordings that fits, so a narrow window shortens the text before it squeezes
 * the buttons.
 */
#include "updatebanner/UpdateBannerView.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "updatebanner/BannerTexts.h"

namespace updatebanner {

namespace {

// One point smaller than the base but at least 8: 13 gives 12, and 8.5 gives 8. A font sized in
// pixels reports -1 points and so ends at 8 as well.
QFont calloutFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(std::max(8.0, base.pointSizeF() - 1));
    return font;
}

QFont mediumFont(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::Medium);
    return font;
}

// Plain text keeps any markup in a name or version visible as characters. Without wrapping, the
// size hint is the width of the whole line, which BannerTitle compares with its own width.
QLabel* lineLabel(const QString& text, QWidget* parent, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(false);
    return label;
}

QColor secondaryColor(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

// The "arrow.down.circle" symbol in the secondary colour.
class DownloadSymbol : public QWidget {
public:
    explicit DownloadSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(secondaryColor(palette()), 1.4);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        // The inset of 1 leaves room for half the 1.4 wide pen, so the outline is not cut off at
        // the widget's edge. It gives a circle of radius 7 around (8, 8).
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.drawEllipse(circle);
        const QPointF c = circle.center();
        painter.drawLine(QPointF(c.x(), c.y() - 3.8), QPointF(c.x(), c.y() + 3.6));
        // With the centre at (8, 8) the head runs from (5, 8.8) down to (8, 11.8) and up to (11,
        // 8.8). The painter has no brush, so the open path is stroked and not filled.
        QPainterPath head;
        head.moveTo(c.x() - 3, c.y() + 0.8);
        head.lineTo(c.x(), c.y() + 3.8);
        head.lineTo(c.x() + 3, c.y() + 0.8);
        painter.drawPath(head);
    }
};

// A small control: as wide as its title needs, without the style's minimum button width.
class SmallButton : public QPushButton {
public:
    SmallButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}
    // The smaller width wins: a title 34 wide asks for 54 even if the style wants 80, and the
    // button never grows beyond the style's own hint.
    QSize sizeHint() const override {
        const QSize standard = QPushButton::sizeHint();
        return {std::min(standard.width(), fontMetrics().horizontalAdvance(text()) + 20), standard.height()};
    }
    // The same size as a minimum keeps the row from cutting titles off; the bar's title gives way
    // instead.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

void styleAsLink(QPushButton* button) {
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    button->setPalette(palette);
}

// The colours come from the palette's highlight pair, so the text stays matched to its background
// in light and dark themes.
void styleAsProminent(QPushButton* button) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    button->setPalette(palette);
    button->setDefault(true);
}

}  // namespace

// Creates all three wordings up front, so that a resize just switches which one is visible.
BannerTitle::BannerTitle(const QString& available, const QString& current, const QString& shortForm,
                         QWidget* parent)
    : QWidget(parent) {
    const QFont medium = mediumFont(font());
    auto* full = new QWidget(this);
    auto* row = new QHBoxLayout(full);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(lineLabel(available, full, medium));
    auto* secondary = lineLabel(current, full, font());
    QPalette palette = secondary->palette();
    palette.setColor(QPalette::WindowText, secondaryColor(palette));
    secondary->setPalette(palette);
    row->addWidget(secondary);
    row->addStretch(1);
    // The order is from longest to shortest, and choose and both size hints depend on it.
    forms_[0] = full;
    forms_[1] = lineLabel(available, this, medium);
    forms_[2] = lineLabel(shortForm, this, medium);
    // Assistive tools get the full wording whichever form is visible.
    setAccessibleName(available + u' ' + current);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    choose();
}

// Asks for the room of the longest form, so that a wide enough bar shows it.
QSize BannerTitle::sizeHint() const {
    return forms_[0]->sizeHint();
}

QSize BannerTitle::minimumSizeHint() const {
    // The short form stays readable; the longer ones come as space allows.
    return {forms_[2]->sizeHint().width(), forms_[0]->sizeHint().height()};
}

void BannerTitle::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    choose();
}

// Takes the first form whose hint fits the current width. With hints of 300, 180 and 90, a width
// of 200 shows the second; at 80 none fits and the short form stays as the fallback.
void BannerTitle::choose() {
    shown_ = 2;
    for (int i = 0; i < 3; ++i) {
        if (forms_[i]->sizeHint().width() <= width()) {
            shown_ = i;
            break;
        }
    }
    for (int i = 0; i < 3; ++i) {
        const QSize hint = forms_[i]->sizeHint();
        // Hidden forms are placed too, so each is already in position when it becomes visible. A
        // hint of 16 in a height of 20 starts at y 2.
        forms_[i]->setGeometry(0, (height() - hint.height()) / 2, width(), hint.height());
        forms_[i]->setVisible(i == shown_);
    }
}

// As a popup it closes on a click outside, and WA_DeleteOnClose then frees it, so the code that
// opened it must not count on the pointer staying valid.
NotesPopover::NotesPopover(const UpdateBanner::Offer& offer, QWidget* anchor) : QFrame(anchor, Qt::Popup) {
    setObjectName(QStringLiteral("UpdateBannerNotes"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(BannerTexts::text("What’s New in %@ %@", {offer.appName, offer.version}));
    setFixedWidth(380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    QFont headline = font();
    headline.setBold(true);
    auto* heading =
        lineLabel(BannerTexts::text("What’s New in %@ %@", {offer.appName, offer.version}), this, headline);
    layout->addWidget(heading);

    // Has no parent here because the scroll area takes ownership in setWidget.
    auto* notes = new QLabel(offer.notes);
    notes->setObjectName(QStringLiteral("notes"));
    notes->setTextFormat(Qt::PlainText);
    notes->setWordWrap(true);
    notes->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    notes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notes->setFont(calloutFont(font()));
    notes->setAccessibleName(BannerTexts::text("What’s New"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(notes);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The text gets the fixed width of 380 less the two side margins of 14 and the scroll bar:
    // with a bar 16 wide, 336 remain. Leaving out the bar's width would measure the wrapped text
    // too short.
    const int textWidth = 380 - 28 - scroll->verticalScrollBar()->sizeHint().width();
    // Short notes shrink the popover and long ones scroll: a text 100 high gives 102, one 500 high
    // gives 320. The font must be set before this, since the height is measured with it.
    scroll->setFixedHeight(std::min(320, notes->heightForWidth(textWidth) + 2));
    layout->addWidget(scroll);

    auto* row = new QHBoxLayout;
    if (offer.notesURL) {
        auto* open = new QPushButton(BannerTexts::text("Open Release Notes"), this);
        open->setAccessibleName(open->text());
        styleAsLink(open);
        connect(open, &QPushButton::clicked, this, &NotesPopover::openNotesRequested);
        row->addWidget(open);
    }
    row->addStretch(1);
    auto* closeButton = new QPushButton(BannerTexts::text("Close"), this);
    closeButton->setAccessibleName(closeButton->text());
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    row->addWidget(closeButton);
    auto* install = new QPushButton(UpdateBannerView::installTitle(offer), this);
    install->setObjectName(QStringLiteral("install"));
    install->setAccessibleName(install->text());
    styleAsProminent(install);
    // Closing comes first, so the popover is gone before the install begins. Deletion on close is
    // deferred to the event loop, so emitting afterwards still works on a live object.
    connect(install, &QPushButton::clicked, this, [this] {
        close();
        emit installRequested();
    });
    row->addWidget(install);
    layout->addLayout(row);

    // A popup has no dialog to give Return to its default button.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, install, &QPushButton::click);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

// Hiding is the common end of the Close button, Escape and a click outside, so one signal here
// covers them all.
void NotesPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    emit closed();
}

UpdateBannerView::UpdateBannerView(UpdateBanner& banner, QWidget* parent) : QWidget(parent), banner_(banner) {
    setObjectName(QStringLiteral("UpdateBanner"));
    setAccessibleName(BannerTexts::text("Update available"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The default opens the system's browser; open is the gate in front of it.
    openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The first rebuild is called directly, because an offer set before this connection sends no
    // signal here.
    connect(&banner_, &UpdateBanner::offerChanged, this, &UpdateBannerView::rebuild);
    rebuild();
}

// Shared by the bar and the popover so that both install buttons carry the same title.
QString UpdateBannerView::installTitle(const UpdateBanner::Offer& offer) {
    return offer.stage == UpdateBannerStage::installing ? BannerTexts::text("Restart to Update")
                                                        : BannerTexts::text("Install");
}

// Ctrl, Alt and Shift with the action's letter. The lookup throws for an action without an entry,
// so a new action needs one here.
QKeySequence UpdateBannerView::shortcut(UpdateBannerAction action) {
    static const std::map<UpdateBannerAction, Qt::Key> keys = {
        {UpdateBannerAction::whatsNew, Qt::Key_N},
        {UpdateBannerAction::skip, Qt::Key_S},
        {UpdateBannerAction::later, Qt::Key_L},
        {UpdateBannerAction::install, Qt::Key_I},
    };
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | keys.at(action));
}

// Null when the current offer has no such button, as with What's New when there are no notes.
QPushButton* UpdateBannerView::button(UpdateBannerAction action) const {
    const auto found = buttons_.find(action);
    return found == buttons_.end() ? nullptr : found->second;
}

// Opens or closes the popover to match show. A call with the present value returns at once, so a
// second popover is not stacked on the first.
void UpdateBannerView::setShowNotes(bool show) {
    if (show == showNotes_) return;
    showNotes_ = show;
    const auto& offer = banner_.offer();
    if (show && offer) {
        QWidget* anchor = button(UpdateBannerAction::whatsNew);
        // The popover belongs to the What's New button when there is one, so it cannot outlive the
        // bar contents it was opened from.
        popover_ = new NotesPopover(*offer, anchor ? anchor : this);
        // Resets the flag however the popover closes; otherwise the next request to show it would
        // be taken for a repeat.
        connect(popover_, &NotesPopover::closed, this, [this] { showNotes_ = false; });
        connect(popover_, &NotesPopover::installRequested, this, [this] {
            showNotes_ = false;
            banner_.finish(UpdateBannerChoice::install);
        });
        connect(popover_, &NotesPopover::openNotesRequested, this, [this] {
            // The offer is read again at the click, as the one the popover was built from may have
            // been replaced.
            if (banner_.offer() && banner_.offer()->notesURL) open(*banner_.offer()->notesURL);
        });
        QWidget* at = anchor ? anchor : this;
        // The size must be settled before the popover is centred under the button. For a button 80
        // wide at screen x 500 the middle is 540, so the 380 wide popover starts at 350.
        popover_->adjustSize();
        const QPoint below = at->mapToGlobal(QPoint(at->width() / 2, at->height()));
        popover_->move(below.x() - popover_->width() / 2, below.y());
        popover_->show();
    } else if (!show && popover_) {
        popover_->close();
    }
}

// Any address that is not https is ignored, so each link the view opens passes this test whatever
// the offer holds.
void UpdateBannerView::open(const QUrl& url) {
    if (url.scheme() == u"https") openURL(url);
}

void UpdateBannerView::whatsNew() {
    const auto& offer = banner_.offer();
    if (!offer) return;
    // With no text to show but an address at hand, the browser opens directly and no popover
    // appears.
    if (offer->notes.isEmpty() && offer->notesURL) {
        open(*offer->notesURL);
        return;
    }
    setShowNotes(true);
}

// Replaces the contents as a whole instead of updating them, so titles, hints and shortcuts cannot
// mix two offers.
void UpdateBannerView::rebuild() {
    // Closed before the contents are deleted, because its parent may be a button inside them.
    if (popover_) popover_->close();
    showNotes_ = false;
    // Takes the title, the buttons and their shortcuts along, which is why the pointers to them
    // are cleared right after.
    delete content_;
    content_ = nullptr;
    title_ = nullptr;
    buttons_.clear();
    const auto& offer = banner_.offer();
    if (!offer) {
        hide();
        return;
    }
    content_ = new QWidget(this);
    content_->setFont(calloutFont(font()));
    layout()->addWidget(content_);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(8);
    row->addWidget(new DownloadSymbol(content_));
    title_ = new BannerTitle(BannerTexts::text("%@ %@ is available", {offer->appName, offer->version}),
                             BannerTexts::text("You have version %@.", {offer->currentVersion}),
                             BannerTexts::text("Version %@", {offer->version}), content_);
    // The stretch of 1 gives spare width to the title and leaves the buttons at their own size.
    row->addWidget(title_, 1);
    row->addSpacing(6);

    for (const auto action : offer->actions()) {
        QString title;
        QString hint;
        // Later keeps this default. What's New leaves it unused, since its button is connected to
        // whatsNew and does not finish the banner.
        UpdateBannerChoice choice = UpdateBannerChoice::later;
        switch (action) {
            case UpdateBannerAction::whatsNew:
                title = BannerTexts::text("What’s New");
                hint = BannerTexts::text("Shows what changed in version %@.", {offer->version});
                break;
            case UpdateBannerAction::skip:
                title = BannerTexts::text("Skip This Version");
                hint = BannerTexts::text("Won’t offer version %@ again. Later versions still show here.",
                                         {offer->version});
                choice = UpdateBannerChoice::skip;
                break;
            case UpdateBannerAction::later:
                title = BannerTexts::text("Later");
                hint = BannerTexts::text("Hides this until the next check.");
                break;
            case UpdateBannerAction::install:
                title = installTitle(*offer);
                hint = BannerTexts::text("Downloads the update, then restarts %@.", {offer->appName});
                choice = UpdateBannerChoice::install;
                break;
        }
        auto* button = new SmallButton(title, content_);
        button->setAccessibleName(title);
        button->setAccessibleDescription(hint);
        button->setToolTip(shortcut(action).toString(QKeySequence::NativeText));
        button->setAutoDefault(false);
        if (action == UpdateBannerAction::whatsNew) styleAsLink(button);
        if (action == UpdateBannerAction::install) styleAsProminent(button);
        if (action == UpdateBannerAction::whatsNew) {
            connect(button, &QPushButton::clicked, this, &UpdateBannerView::whatsNew);
        } else {
            connect(button, &QPushButton::clicked, this, [this, choice] { banner_.finish(choice); });
        }
        // The button owns its shortcut, so both go in the next rebuild and no old key stays
        // active. It works anywhere in the active window, without focus in the bar.
        auto* key = new QShortcut(shortcut(action), button, nullptr, nullptr, Qt::WindowShortcut);
        // Going through click gives the key the same path as the mouse.
        connect(key, &QShortcut::activated, button, &QPushButton::click);
        row->addWidget(button);
        buttons_[action] = button;
    }
    content_->setMinimumHeight(30);
    // A bar not yet placed must not show up as a window of its own.
    if (parentWidget()) show();
    // Tells the surrounding layout that the size hint has changed with the new contents.
    updateGeometry();
}

void UpdateBannerView::paintEvent(QPaintEvent*) {
    if (!banner_.offer()) return;
    QPainter painter(this);
    // The bar's material: the window colour shifted a little towards the text colour.
    const QColor window = palette().color(QPalette::Window);
    const QColor text = palette().color(QPalette::WindowText);
    QColor material = window;
    // Each channel mixes 94 percent window with 6 percent text: white with black text gives 0.94,
    // and a dark window turns slightly lighter.
    material.setRgbF(window.redF() * 0.94 + text.redF() * 0.06, window.greenF() * 0.94 + text.greenF() * 0.06,
                     window.blueF() * 0.94 + text.blueF() * 0.06);
    painter.fillRect(rect(), material);
    QColor divider = text;
    divider.setAlphaF(0.18);
    // One pixel row at the bottom edge, in the text colour at 18 percent opacity, separates the
    // bar from what lies below.
    painter.fillRect(QRect(0, height() - 1, width(), 1), divider);
}

}  // namespace updatebanner
