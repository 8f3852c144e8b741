/*
 * Builds a scrolling page with a grid of mood cards above flowing buttons for genres and
 * countries. The cards are made once and only get new counts, while the genre and country buttons
 * are thrown away and rebuilt whenever the model reports new ones. Each click is passed to the
 * model as a section, tag or country, and nothing is navigated here.
 */
#include "app/views/discover/DiscoverScreen.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "app/AppModel.h"
#include "app/views/discover/BoardCard.h"
#include "app/views/discover/GenreButton.h"
#include "app/views/toolkit/AdaptiveGridLayout.h"
#include "app/views/toolkit/Chip.h"
#include "app/views/toolkit/Countries.h"
#include "app/views/toolkit/FlowLayout.h"
#include "app/views/toolkit/QueryTitles.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/TextStyle.h"

namespace tolvane {

namespace {

constexpr int flowSpacing = 6;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// takeAt() hands over the item, and deleting that doesn't delete its widget, so both are dealt
// with here. The widget is hidden at once because deleteLater() acts only back in the event loop,
// and the old buttons would otherwise show among the new. The delay also matters if a button's own
// click leads to this rebuild.
void clear(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// A board without an entry counts as zero.
int64_t countOf(const AppModel::BoardCounts& counts, const std::string& id) {
    const auto it = counts.find(id);
    return it == counts.end() ? 0 : it->second;
}

}  // namespace

// Keeps the facet's order and takes at most `countryLimit` entries from its front; a shorter facet
// is returned whole.
std::vector<FacetCount> DiscoverScreen::shownCountries(const std::vector<FacetCount>& facet) {
    const size_t n = std::min<size_t>(facet.size(), countryLimit);
    return {facet.begin(), facet.begin() + std::ptrdiff_t(n)};
}

// The flag and name are followed by the count, so 1234 ends the title as " · 1234", without digit
// grouping.
QString DiscoverScreen::countryTitle(const FacetCount& country, const QLocale& locale) {
    const QString code = qs(country.value);
    return flagEmoji(code) + u' ' + countryName(code, QString(), locale) + QStringLiteral(" · ") +
           QString::number(country.count);
}

DiscoverScreen::DiscoverScreen(AppModel& model, QWidget* parent) : QScrollArea(parent), model_(model) {
    setObjectName(QStringLiteral("discoverScreen"));
    // The content takes the viewport's width, so the grid and flows wrap to it; the horizontal
    // scroll bar is off.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(tr("Discover"));

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("discoverContent"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(22);

    auto* moods = new QVBoxLayout;
    moods->setSpacing(4);
    moods->addWidget(heading(tr("Moods")));
    moodsNote_ = new QLabel(tr("Built from the stations’ own genre tags, from every country."), content_);
    moodsNote_->setObjectName(QStringLiteral("moodsNote"));
    moodsNote_->setWordWrap(true);
    moods->addWidget(moodsNote_);
    column->addLayout(moods);

    auto* gridHost = new QWidget(content_);
    gridHost->setObjectName(QStringLiteral("moodGrid"));
    grid_ = new AdaptiveGridLayout(cardMinWidth, cardMaxWidth, cardSpacing, cardSpacing, gridHost);
    for (MoodBoard& board : moodBoards()) {
        // The section and count are taken from the board's id before the board is moved into the
        // card.
        const Section section = Section::moodBoard(board.id);
        const int64_t count = countOf(model_.boardCounts(), board.id);
        auto* card = new BoardCard(
            std::move(board), count, [this, section] { model_.selectSection(section); }, gridHost);
        grid_->addWidget(card);
        cards_.push_back(card);
    }
    column->addWidget(gridHost);

    // Fills in the host and flow members through its reference parameters, so both calls must come
    // before readTags() and readCountries(), which use those flows.
    const auto section = [&](const QString& title, QWidget*& host, FlowLayout*& flow, const char* name) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(8);
        stack->addWidget(heading(title));
        host = new QWidget(content_);
        host->setObjectName(QLatin1String(name));
        flow = new FlowLayout(flowSpacing, host);
        stack->addWidget(host);
        column->addLayout(stack);
    };
    section(tr("Genres"), genres_, genreFlow_, "genres");
    section(tr("Countries"), countries_, countryFlow_, "countries");
    column->addStretch(1);
    setWidget(content_);

    connect(&model_, &AppModel::boardCountsChanged, this, &DiscoverScreen::readCounts);
    connect(&model_, &AppModel::topTagsChanged, this, &DiscoverScreen::readTags);
    connect(&model_, &AppModel::facetsChanged, this, &DiscoverScreen::readCountries);
    // The first fill; readCounts() isn't needed, as the cards were given their counts when made.
    readTags();
    readCountries();
    restyle();
}

QLabel* DiscoverScreen::heading(const QString& text) {
    auto* label = new QLabel(text, content_);
    QFont font = TextStyle::font(TextStyle::Style::title2);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Counts are matched by board id, so the order of the cards doesn't matter.
void DiscoverScreen::readCounts() {
    for (BoardCard* card : cards_) card->setCount(countOf(model_.boardCounts(), card->board().id));
}

void DiscoverScreen::readTags() {
    clear(*genreFlow_);
    for (const TopTag& entry : model_.topTags()) {
        // The handler keeps its own copy of the tag, so it doesn't depend on the model's list,
        // which may be replaced while the button lives.
        const std::string tag = entry.tag;
        genreFlow_->addWidget(new GenreButton(
            qs(tag), entry.count, [this, tag] { model_.showTag(tag); }, genres_));
    }
}

// Rebuilds all the chips, each holding its own copy of the country code for its click handler.
void DiscoverScreen::readCountries() {
    clear(*countryFlow_);
    for (const FacetCount& country : shownCountries(model_.countryFacet())) {
        const std::string code = country.value;
        auto* chip = new Chip(
            countryTitle(country), QString(), false, false, [this, code] { model_.showCountry(code); },
            countries_);
        chip->setObjectName(QStringLiteral("country-") + qs(code));
        countryFlow_->addWidget(chip);
    }
}

// The note has a text colour of its own, which wouldn't follow the theme, so it is derived again
// from this widget's palette.
void DiscoverScreen::restyle() {
    QPalette pal = moodsNote_->palette();
    pal.setColor(QPalette::WindowText, Style::fg(Style::Level::secondary, palette()));
    moodsNote_->setPalette(pal);
}

void DiscoverScreen::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) restyle();
}

}  // namespace tolvane
