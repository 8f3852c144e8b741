/*
 * Shows one of four messages for the model's current section, each a title with an optional symbol
 * and hint, and offers two buttons for widening a search that found nothing. The constructor
 * builds every label and button once; refresh() then only changes texts, pixmap and visibility
 * from the model's present state. It runs at construction, on three model signals and on a palette
 * change. The buttons go the other way and call the model, whose signals bring the result back
 * here.
 */
#include "app/views/list/EmptyList.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppModel.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"

namespace tolvane {

namespace {
constexpr int symbolSize = 40;
}

EmptyList::EmptyList(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      symbol_(new QLabel(this)),
      title_(new QLabel(this)),
      detail_(new QLabel(this)),
      clearFilters_(new QPushButton(tr("Clear Filters"), this)),
      searchDirectory_(new QPushButton(tr("Search the Whole Directory"), this)) {
    setObjectName(QStringLiteral("emptyList"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addStretch(1);

    symbol_->setObjectName(QStringLiteral("emptySymbol"));
    symbol_->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);

    title_->setObjectName(QStringLiteral("emptyTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(TextStyle::font(TextStyle::Style::title3));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    column->addWidget(title_);

    detail_->setObjectName(QStringLiteral("emptyDetail"));
    detail_->setTextFormat(Qt::PlainText);
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setWordWrap(true);
    column->addWidget(detail_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    clearFilters_->setObjectName(QStringLiteral("clearFilters"));
    searchDirectory_->setObjectName(QStringLiteral("searchWholeDirectory"));
    buttons->addWidget(clearFilters_);
    buttons->addWidget(searchDirectory_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    // The filter is read at the click rather than at construction, so the search text in force at
    // that moment survives the clearing.
    connect(clearFilters_, &QPushButton::clicked, this,
            [this] { model_.setFilter(clearedFilter(model_.filter())); });
    connect(searchDirectory_, &QPushButton::clicked, this, [this] { model_.searchDirectory(); });
    // The loop deduces a single type for the list, so a signal added here must have the same
    // signature as the others.
    for (auto signal :
         {&AppModel::sectionChanged, &AppModel::filterChanged, &AppModel::directoryQueryChanged})
        connect(&model_, signal, this, &EmptyList::refresh);
    refresh();
}

// Starts from a default filter and copies over just the text, so a new criterion is cleared
// without a change here. workingOnly is set whatever the input had: text "jazz" with workingOnly
// off comes back as "jazz" with it on.
StationFilter EmptyList::clearedFilter(const StationFilter& filter) {
    StationFilter cleared;
    cleared.text = filter.text;
    cleared.workingOnly = true;
    return cleared;
}

void EmptyList::refresh() {
    QString symbol;
    QString detail;
    // Stays false for the hidden, recents and favorites sections, which keeps both buttons away
    // there whatever the filter holds.
    bool widen = false;
    switch (model_.section().kind) {
        case Section::Kind::hidden:
            title_->setText(tr("No hidden stations"));
            break;
        case Section::Kind::recents:
            symbol = QStringLiteral("clock");
            title_->setText(tr("Stations you play show up here"));
            break;
        case Section::Kind::favorites:
            symbol = QStringLiteral("heart");
            title_->setText(tr("No favorites here yet"));
            detail = tr("Click the heart next to a station, or drag stations onto a folder in the sidebar.");
            break;
        default:
            symbol = QStringLiteral("magnifyingglass");
            title_->setText(tr("No stations match"));
            widen = true;
            break;
    }
    symbol_->setProperty("symbol", symbol);
    symbol_->setVisible(!symbol.isEmpty());
    // Without a symbol the label keeps its previous pixmap, which does no harm since it has just
    // been hidden.
    if (!symbol.isEmpty())
        symbol_->setPixmap(Symbols::pixmap(symbol, symbolSize, Style::fg(Style::Level::tertiary, palette()),
                                           devicePixelRatioF()));
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
    // A colour set on the label itself no longer follows the parent's palette, so it is worked out
    // again at each refresh.
    QPalette secondary = detail_->palette();
    secondary.setColor(QPalette::WindowText, Style::fg(Style::Level::secondary, palette()));
    detail_->setPalette(secondary);

    const StationFilter& filter = model_.filter();
    clearFilters_->setVisible(widen && filter.activeCount() >= 1);
    searchDirectory_->setVisible(widen && !filter.text.empty() && !model_.offline() &&
                                 !model_.directoryQuery());
}

void EmptyList::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The symbol's pixmap and the hint's colour are fixed when made, so a theme switch has to make
    // them anew. refresh() sets a palette on the child label only, so it does not lead back here.
    if (event->type() == QEvent::PaletteChange) refresh();
}

}  // namespace tolvane
