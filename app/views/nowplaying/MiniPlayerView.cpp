/*
 * Builds a narrow panel with the current station, player controls, a search field and a list of
 * stations to play. sections decides what the list holds: favourites and recents while the search
 * is empty, catalogue matches otherwise. refreshList turns that into title labels and StationRow
 * buttons, and runs again on each change of the search text, station, library, catalogue or
 * explicit filter. Clicking a row plays its station through the model, and the player's
 * stationChanged signal then updates the header and moves the playing mark. Colours come from the
 * palette, so a palette change also refreshes header and list.
 */
#include "app/views/nowplaying/MiniPlayerView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/AppModel.h"
#include "app/WindowRegistry.h"
#include "app/views/nowplaying/AudioOutputButton.h"
#include "app/views/nowplaying/PlayerControls.h"
#include "app/views/nowplaying/StatusLine.h"
#include "app/views/nowplaying/VolumeSlider.h"
#include "app/views/toolkit/Divider.h"
#include "app/views/toolkit/OneLineLabel.h"
#include "app/views/toolkit/StationIcon.h"
#include "app/views/toolkit/StationIconWidget.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/Tint.h"
#include "kit/station/ContentFilter.h"

namespace tolvane {

namespace {

constexpr int rowIconSide = 20;
constexpr int markSide = 14;
const QString markSymbol = QStringLiteral("speaker.wave.2.fill");

// One station of the list: its icon, its name and, for the player's station, a speaker in the
// tint. The whole row reacts to clicks.
class StationRow : public QAbstractButton {
public:
    // The station and its mark are fixed for the row's lifetime; a change of either is shown by
    // building new rows in refreshList.
    StationRow(const Station& station, bool playing, LogoCache* logos, bool offline, QWidget* parent)
        : QAbstractButton(parent), station_(station), playing_(playing), logos_(logos), offline_(offline) {
        setObjectName(QStringLiteral("miniStationRow"));
        setProperty("stationID", QString::fromStdString(station_.id));
        setProperty("playingMark", playing_);
        setAccessibleName(QString::fromStdString(station_.name));
        setFocusPolicy(Qt::TabFocus);
        // Makes Qt repaint the row when the pointer enters or leaves, which the highlight in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The 6 extra pixels are the 3 above and 3 below that paintEvent leaves free. With a font 17
    // pixels high the row is 20 + 6 = 26 high; a font taller than the icon makes it grow.
    QSize sizeHint() const override { return {200, std::max(rowIconSide, fontMetrics().height()) + 6}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Style::fg(Style::Level::quaternary, palette()));
            p.drawRoundedRect(QRectF(rect()), 5, 5);
        }
        const QRect inner = rect().adjusted(4, 3, -4, -3);
        const QRectF iconRect(inner.left(), inner.center().y() - rowIconSide / 2.0 + 0.5, rowIconSide,
                              rowIconSide);
        StationIcon::paint(p, iconRect, station_, logos_, offline_);
        // The name gets what the icon and mark leave. In a row 300 wide, inner runs from 4 to 295:
        // the mark starts at 295 - 14 + 1 = 282, right drops to 273, and the name starts at 4 + 20
        // + 8 = 32 with a width of 241.
        int right = inner.right();
        if (playing_) {
            const QPixmap mark =
                Symbols::pixmap(markSymbol, markSide, Tint::color(palette()), devicePixelRatioF());
            p.drawPixmap(QPointF(right - markSide + 1, inner.center().y() - markSide / 2.0 + 0.5), mark);
            right -= markSide + 8;
        }
        const int left = inner.left() + rowIconSide + 8;
        p.setPen(palette().color(QPalette::WindowText));
        // A line break inside a name would upset the single line that is measured and drawn below.
        const QString name = QString::fromStdString(station_.name).replace(u'\n', u' ');
        // The width is held at zero or more, as a very narrow row would otherwise give a negative
        // one.
        p.drawText(QRect(left, inner.top(), std::max(0, right - left), inner.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fontMetrics().elidedText(name, Qt::ElideRight, std::max(0, right - left)));
    }

private:
    Station station_;
    bool playing_;
    LogoCache* logos_;
    bool offline_;
};

}  // namespace

std::vector<MiniPlayerView::Section> MiniPlayerView::sections(AppModel& model, const QString& query) {
    std::vector<Section> found;
    const Library& library = model.library();
    // The text is not trimmed, so a single space already counts as a search.
    if (query.isEmpty()) {
        // Favourites as stored, with nothing filtered out: the user chose them.
        Section favorites{tr("Favorites"), {}};
        for (const Favorite& favorite : library.favorites) {
            if (favorites.stations.size() == favoritesLimit) break;
            favorites.stations.push_back(favorite.station);
        }
        std::vector<Station> recentStations;
        recentStations.reserve(library.recents.size());
        for (const RecentPlay& recent : library.recents) recentStations.push_back(recent.station);
        // Filtering comes before the cut to recentsLimit, so hidden stations do not use up places
        // that later ones could fill.
        Section recents{tr("Recents"), ContentFilter(model.hideExplicit()).apply(recentStations)};
        if (recents.stations.size() > recentsLimit) recents.stations.resize(recentsLimit);
        // Pointers let the loop move the two sections themselves instead of copies. An empty
        // section is left out, so no title appears without stations under it.
        for (Section* s : {&favorites, &recents})
            if (!s->stations.empty()) found.push_back(std::move(*s));
        return found;
    }
    StationFilter filter;
    filter.text = query.toStdString();
    const StationQuery::Index& index = model.catalogIndex();
    std::vector<uint32_t> positions = index.run(filter, StationSort::popularity, std::nullopt, std::nullopt,
                                                library.excludedIDs(), model.hideExplicit());
    // The cut is made on positions, before stationsAt turns them into stations, so a broad search
    // does not build stations that will not be shown. The popularity order asked for above decides
    // which ones remain.
    if (positions.size() > stationsLimit) positions.resize(stationsLimit);
    if (!positions.empty()) found.push_back({tr("Stations"), index.stationsAt(positions)});
    return found;
}

MiniPlayerView::MiniPlayerView(AppModel& model, WindowRegistry& windows, LogoCache* logos, QWidget* parent)
    : QWidget(parent), model_(model), windows_(windows), logos_(logos) {
    setObjectName(QStringLiteral("miniPlayer"));
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    nothing_ = new QLabel(tr("Nothing playing"), this);
    nothing_->setObjectName(QStringLiteral("miniNothingPlaying"));
    header->addWidget(nothing_);
    icon_ = new StationIconWidget(logos, model_.offline(), 44, this);
    header->addWidget(icon_);
    names_ = new QWidget(this);
    auto* names = new QVBoxLayout(names_);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(2);
    name_ = new OneLineLabel(names_);
    name_->setObjectName(QStringLiteral("miniStationName"));
    name_->setFont(TextStyle::font(TextStyle::Style::headline));
    names->addWidget(name_);
    status_ = new StatusLine(model_.player(), names_);
    names->addWidget(status_);
    header->addWidget(names_, 1);
    header->addStretch(0);
    column->addLayout(header);

    // Controls.
    auto* controls = new QHBoxLayout;
    controls->addWidget(new PlayerControls(model_, false, this));
    controls->addStretch(1);
    controls->addWidget(new VolumeSlider(model_.player(), this));
    controls->addWidget(new AudioOutputButton(model_.player(), QSize(24, 20), this));
    column->addLayout(controls);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("miniSearch"));
    search_->setPlaceholderText(tr("Search stations"));
    search_->setAccessibleName(tr("Search stations"));
    column->addWidget(search_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("miniList"));
    scroll->setFixedHeight(listHeight);
    // The bar stays visible even for a short list, so the rows keep their width when the number of
    // results changes.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the viewport's width, so long names are elided by the rows instead of
    // running out of sight with the horizontal bar off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    listContent_ = new QWidget(scroll);
    listContent_->setObjectName(QStringLiteral("miniListContent"));
    list_ = new QVBoxLayout(listContent_);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(2);
    // This stretch has to stay the last item: it keeps a short list at the top, and refreshList
    // counts on it when clearing and inserting.
    list_->addStretch(1);
    scroll->setWidget(listContent_);
    // setWidget turns the content's background filling on, so it can be switched off only after
    // that call.
    listContent_->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll);

    auto* divider = makeDivider(this);
    column->addWidget(divider);

    auto* bottom = new QHBoxLayout;
    auto* open = new QPushButton(tr("Open %1").arg(QStringLiteral("Tolvane")), this);
    open->setObjectName(QStringLiteral("miniOpenMain"));
    open->setFlat(true);
    bottom->addWidget(open);
    bottom->addStretch(1);
    auto* quit = new QPushButton(tr("Quit"), this);
    quit->setObjectName(QStringLiteral("miniQuit"));
    quit->setFlat(true);
    bottom->addWidget(quit);
    column->addLayout(bottom);
    connect(open, &QPushButton::clicked, this, &MiniPlayerView::openMain);
    // Queued, so the click is fully handled before the application starts to quit.
    connect(quit, &QPushButton::clicked, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    connect(search_, &QLineEdit::textChanged, this, &MiniPlayerView::refreshList);
    Player& player = model_.player();
    connect(&player, &Player::stationChanged, this, &MiniPlayerView::refreshHeader);
    connect(&player, &Player::stationChanged, this, &MiniPlayerView::refreshList);
    connect(&model_, &AppModel::libraryChanged, this, &MiniPlayerView::refreshList);
    connect(&model_, &AppModel::catalogChanged, this, &MiniPlayerView::refreshList);
    connect(&model_, &AppModel::hideExplicitChanged, this, &MiniPlayerView::refreshList);
    connect(&model_, &AppModel::themeChanged, this, &MiniPlayerView::applyTint);
    // Comes after all widgets exist, because setting the palette can call changeEvent at once, and
    // that refreshes the header and the list.
    applyTint();
    refreshHeader();
    refreshList();
}

void MiniPlayerView::applyTint() {
    // The panel is a window of its own: it carries the tint that the main window sets on itself.
    QPalette tinted;
    // Worked out from the application's palette, not the panel's own, so the tint set here last
    // time does not feed into the new one. Just Highlight is set; the other roles keep coming from
    // the application.
    const QColor tint = Tint::color(QApplication::palette());
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        tinted.setColor(group, QPalette::Highlight, tint);
    setPalette(tinted);
}

void MiniPlayerView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // applyTint sets the panel's palette, which brings a PaletteChange and with it the refreshes
    // below. It is not called for PaletteChange itself, as it would then be answering its own
    // change.
    if (event->type() == QEvent::ApplicationPaletteChange) applyTint();
    // The secondary texts and the playing mark are mixed from the palette.
    if (event->type() == QEvent::PaletteChange) {
        refreshHeader();
        refreshList();
    }
}

void MiniPlayerView::openMain() {
    // Desktop services may be absent; the main window is opened either way.
    if (DesktopServices* desktop = model_.desktop()) desktop->activate();
    windows_.open(WindowRegistry::main);
}

void MiniPlayerView::refreshHeader() {
    const auto& station = model_.player().station();
    nothing_->setVisible(!station);
    icon_->setVisible(station.has_value());
    names_->setVisible(station.has_value());
    // The colour is renewed before the early return, because this label is the one showing when
    // there is no station.
    QPalette secondary = nothing_->palette();
    secondary.setColor(QPalette::WindowText, Style::fg(Style::Level::secondary, palette()));
    nothing_->setPalette(secondary);
    if (!station) return;
    icon_->setStation(*station);
    name_->setFullText(QString::fromStdString(station->name));
}

void MiniPlayerView::refreshList() {
    // Everything but the closing stretch goes.
    while (list_->count() > 1) {
        // Taking from the front until one item is left spares the stretch at the end.
        QLayoutItem* item = list_->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // A row may be the one whose click got here: it goes once that click is over.
            widget->hide();
            // Detaching takes the row out of the panel at once, while the object itself lives
            // until control is back in the event loop.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const auto& playing = model_.player().station();
    // The next free place before the stretch. With two favourites, their title goes to 0, the rows
    // to 1 and 2, and the "Recents" title to 3, each insertion pushing the stretch further down.
    int at = 0;
    for (const Section& section : sections(model_, search_->text())) {
        auto* title = new QLabel(section.title, listContent_);
        title->setObjectName(QStringLiteral("miniSectionTitle"));
        QFont titleFont = TextStyle::font(TextStyle::Style::caption);
        titleFont.setWeight(QFont::DemiBold);
        title->setFont(titleFont);
        title->setContentsMargins(0, 4, 0, 0);
        QPalette secondary = title->palette();
        secondary.setColor(QPalette::WindowText, Style::fg(Style::Level::secondary, palette()));
        title->setPalette(secondary);
        list_->insertWidget(at++, title);
        // Shown now rather than by the layout's posted call, so the list is whole at once.
        title->show();
        for (const Station& station : section.stations) {
            // Matched by id, so a station listed under both favourites and recents is marked in
            // both.
            const bool mark = playing && playing->id == station.id;
            auto* row = new StationRow(station, mark, logos_, model_.offline(), listContent_);
            // The station is captured by copy, since the sections looped over here are gone by the
            // time of a click.
            connect(row, &QAbstractButton::clicked, this, [this, station] { model_.play(station); });
            list_->insertWidget(at++, row);
            row->show();
        }
    }
}

}  // namespace tolvane
