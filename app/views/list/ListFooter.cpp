/*
 * Draws a one-line status bar under the list and the link-like buttons it uses. The footer creates
 * all its items once, and refresh() shows or hides them from the model's state, at construction
 * and again on six model signals. The directory part is a small state machine: a spinner, a note
 * or a link, with one of them visible at most. Clicks go out to the model or, through it, to the
 * desktop services.
 */
#include "app/views/list/ListFooter.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "app/AppModel.h"
#include "app/interfaces/MusicSearch.h"
#include "app/views/toolkit/BusyIndicator.h"
#include "app/views/toolkit/Counts.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

LinkButton::LinkButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // A long search text shortens the link rather than the footer's other items.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Tab reaches the link, while a mouse click leaves the keyboard focus where it was, for
    // example in the list.
    setFocusPolicy(Qt::TabFocus);
}

void LinkButton::setSecondary(bool secondary) {
    secondary_ = secondary;
    update();
}

// The two spare pixels keep the text from being elided at its preferred width, since paintEvent()
// elides to width(). Under the Maximum size policy this is also the widest the layout makes the
// link.
QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
}

// The link may shrink to the width of "Search…", but a shorter text never asks for more than its
// own hint. If "Search…" takes 50 pixels, a text of 200 gives a minimum of 50 and a text of 30
// gives 32.
QSize LinkButton::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("Search…"))),
            metrics.height()};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont f = font();
    // The underline is also the sign of keyboard focus, as no focus frame is drawn.
    f.setUnderline(hovered_ || hasFocus());
    painter.setFont(f);
    // Links take the tint, lifted a little on dark backgrounds so they stay readable.
    QColor link = Tint::color();
    if (Style::isDark(palette())) link = link.lighter(135);
    painter.setPen(secondary_ ? Style::fg(Style::Level::secondary, palette()) : link);
    // Without the TextShowMnemonic flag an "&" in a search text is drawn as written. The eliding
    // measures with the same font the painter uses.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(f).elidedText(text(), Qt::ElideRight, width()));
}

void LinkButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void LinkButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

ListFooter::ListFooter(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      count_(new QLabel(this)),
      directorySpinner_(new BusyIndicator(12, this)),
      directoryIncluded_(new QLabel(tr("Including the whole directory"), this)),
      directoryLink_(new LinkButton(this)),
      refreshSpinner_(new BusyIndicator(12, this)),
      refreshing_(new QLabel(tr("Updating stations…"), this)),
      credit_(new LinkButton(this)) {
    setObjectName(QStringLiteral("listFooter"));
    setFont(TextStyle::font(TextStyle::Style::caption));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(10);

    count_->setObjectName(QStringLiteral("footerCount"));
    directorySpinner_->setObjectName(QStringLiteral("footerDirectorySpinner"));
    directoryIncluded_->setObjectName(QStringLiteral("footerDirectoryIncluded"));
    directoryLink_->setObjectName(QStringLiteral("footerDirectoryLink"));
    refreshSpinner_->setObjectName(QStringLiteral("footerRefreshingSpinner"));
    refreshing_->setObjectName(QStringLiteral("footerRefreshing"));
    credit_->setObjectName(QStringLiteral("footerCredit"));
    credit_->setSecondary(true);
    const QUrl website = directoryWebsiteURL();
    credit_->setText(tr("Data from %1").arg(website.host()));
    credit_->setAccessibleName(credit_->text());

    // Plain text keeps Qt from guessing at markup in what the labels show.
    for (QLabel* label : {count_, directoryIncluded_, refreshing_}) label->setTextFormat(Qt::PlainText);
    row->addWidget(count_);
    row->addWidget(directorySpinner_);
    row->addWidget(directoryIncluded_);
    row->addWidget(directoryLink_);
    row->addStretch(1);
    row->addWidget(refreshSpinner_);
    row->addWidget(refreshing_);
    row->addWidget(credit_);

    // Queued because a directory search makes refresh() hide this very link; the call waits until
    // the click's own event is over.
    connect(directoryLink_, &LinkButton::clicked, &model_, &AppModel::searchDirectory, Qt::QueuedConnection);
    connect(credit_, &LinkButton::clicked, this, [this, website] {
        // The services are asked for at each click and may be absent, in which case the click does
        // nothing.
        if (DesktopServices* desktop = model_.desktop()) desktop->openUrl(website);
    });
    for (auto signal : {&AppModel::resultsChanged, &AppModel::sectionChanged, &AppModel::filterChanged,
                        &AppModel::directorySearchingChanged, &AppModel::directoryQueryChanged,
                        &AppModel::refreshingChanged})
        connect(&model_, signal, this, &ListFooter::refresh);
    refresh();
}

void ListFooter::refresh() {
    const auto count = static_cast<int>(model_.results().size());
    count_->setText(stationCount(count));

    const QString text = QString::fromStdString(model_.filter().text);
    // The gate for all three directory items: the section must query the catalog, the search text
    // must not be empty and the model must be online. If one fails, all three are hidden.
    const bool directory = model_.section().queriesCatalog() && !text.isEmpty() && !model_.offline();
    const bool searching = directory && model_.directorySearching();
    // A running search wins over a finished one. With "jazz" typed, the link shows first, then the
    // spinner while searching, then the note once a directory query is set and the search is over.
    const bool included = directory && !searching && model_.directoryQuery().has_value();
    directorySpinner_->setVisible(searching);
    directoryIncluded_->setVisible(included);
    directoryLink_->setVisible(directory && !searching && !included);
    // The text goes in whole and untrimmed, as the single substitution.
    directoryLink_->setText(tr("Search all of Radio Browser for “%1”").arg(text));
    // The painted text may be cut short, so the accessible name carries the whole of it.
    directoryLink_->setAccessibleName(directoryLink_->text());

    QPalette secondary = directoryIncluded_->palette();
    secondary.setColor(QPalette::WindowText, Style::fg(Style::Level::secondary, palette()));
    directoryIncluded_->setPalette(secondary);

    refreshSpinner_->setVisible(model_.refreshing());
    refreshing_->setVisible(model_.refreshing());
}

}  // namespace tolvane
