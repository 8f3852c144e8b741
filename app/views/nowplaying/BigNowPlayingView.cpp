/*
 * Builds a two-column window showing the current station and song in large type, with that
 * station's earlier songs at the side. The constructor creates the labels once; after that refresh
 * fills and shows or hides them whenever the player reports a new station or song. The side list
 * is rebuilt from scratch by refreshEarlier, which also runs alone when the library changes, since
 * that is where the play history lives. applyTheme sets a dark palette that the child widgets
 * inherit, while paintEvent covers the background with the theme's gradient.
 */
#include "app/views/nowplaying/BigNowPlayingView.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include "app/AppModel.h"
#include "app/views/nowplaying/NowPlayingBar.h"
#include "app/views/nowplaying/PlayerControls.h"
#include "app/views/toolkit/FitLabel.h"
#include "app/views/toolkit/OneLineLabel.h"
#include "app/views/toolkit/ScreenFit.h"
#include "app/views/toolkit/StationIconWidget.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/TimeOfDay.h"

namespace tolvane {

namespace {

// Sizes are in pixels, so they replace whatever size the application font has and keep just its
// family and other traits.
QFont systemFont(int pixelSize, QFont::Weight weight) {
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// White at `opacity`, for the text of one label.
void whiteText(QWidget* widget, qreal opacity) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, opacity));
    widget->setPalette(p);
}

// Dark whatever the desktop's appearance, everything drawn in white, the theme's accent as tint.
QPalette darkWhite(const QColor& accent) {
    QPalette p;
    const QColor dark(0x1c, 0x1c, 0x1e), white(Qt::white);
    // Active and Inactive get the same colours, so the window looks the same when it loses focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, dark);
        p.setColor(group, QPalette::WindowText, white);
        p.setColor(group, QPalette::Base, dark);
        p.setColor(group, QPalette::AlternateBase, dark);
        p.setColor(group, QPalette::Text, white);
        p.setColor(group, QPalette::Button, dark.lighter(130));
        p.setColor(group, QPalette::ButtonText, white);
        p.setColor(group, QPalette::Highlight, accent);
        p.setColor(group, QPalette::HighlightedText, white);
        p.setColor(group, QPalette::Light, dark.lighter(160));
        p.setColor(group, QPalette::Midlight, dark.lighter(140));
        p.setColor(group, QPalette::Mid, dark.lighter(120));
        p.setColor(group, QPalette::Dark, dark.darker(130));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    // The Disabled group is set apart from the loop above, with white at 40 % so that disabled
    // text still reads as dimmed on the dark ground.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor::fromRgbF(1, 1, 1, 0.4));
    return p;
}

}  // namespace

// Walks the history in its stored order and stops at earlierLimit, so the result is the newest
// plays just as long as the history is newest first. Without a station the result is empty.
std::vector<SongPlay> BigNowPlayingView::earlierPlays(const std::vector<SongPlay>& history,
                                                      const std::optional<Station>& station,
                                                      const std::optional<Song>& current) {
    std::vector<SongPlay> plays;
    if (!station) return plays;
    for (const SongPlay& play : history) {
        if (play.stationID != station->id) continue;
        // Every play equal to the current song is skipped, not just the latest: with A playing and
        // a history of A, B, A, C on this station, the result is B, C.
        if (current && play.song == *current) continue;
        plays.push_back(play);
        if (plays.size() == earlierLimit) break;
    }
    return plays;
}

QString BigNowPlayingView::playDetails(const SongPlay& play) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(play.heard.time_since_epoch()).count();
    const QString time = shortTime(QDateTime::fromMSecsSinceEpoch(ms).time());
    // A song without an artist shows the time alone, without a leading dot.
    if (!play.song.artist) return time;
    return QString::fromStdString(*play.song.artist) + QStringLiteral(" · ") + time;
}

// The caller owns the window through `window`, so later calls reuse the same one and the model and
// logos passed then have no effect on it.
void BigNowPlayingView::open(std::unique_ptr<BigNowPlayingView>& window, AppModel& model, LogoCache* logos) {
    if (!window) window = std::make_unique<BigNowPlayingView>(model, logos);
    // Full screen or maximised stays so: the user set it up for a screen across the room.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    ScreenFit::fitToScreen(*window);
    window->show();
    window->raise();
    window->activateWindow();
}

BigNowPlayingView::BigNowPlayingView(AppModel& model, LogoCache* logos, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("nowplaying"));
    setWindowTitle(tr("Now Playing"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(48, 48, 48, 48);
    row->setSpacing(40);

    // The main column.
    auto* main = new QVBoxLayout;
    main->setSpacing(18);
    // This stretch and the one after the live label share the spare height, which centres the
    // texts and leaves the controls at the bottom.
    main->addStretch(1);
    nothing_ = new QLabel(tr("Nothing playing"), this);
    nothing_->setObjectName(QStringLiteral("bigNothingPlaying"));
    nothing_->setFont(systemFont(54, QFont::Bold));
    main->addWidget(nothing_);

    header_ = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(16);
    icon_ = new StationIconWidget(logos, model_.offline(), 84, header_);
    headerRow->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    name_ = new OneLineLabel(header_);
    name_->setObjectName(QStringLiteral("bigStationName"));
    name_->setFont(systemFont(30, QFont::DemiBold));
    names->addWidget(name_);
    details_ = new OneLineLabel(header_);
    details_->setObjectName(QStringLiteral("bigStationDetails"));
    details_->setFont(TextStyle::font(TextStyle::Style::title3));
    names->addWidget(details_);
    headerRow->addLayout(names, 1);
    main->addWidget(header_);

    title_ = new FitLabel(2, 0.5, this);
    title_->setObjectName(QStringLiteral("bigSongTitle"));
    title_->setFont(systemFont(64, QFont::Bold));
    main->addWidget(title_);
    artist_ = new OneLineLabel(this);
    artist_->setObjectName(QStringLiteral("bigSongArtist"));
    artist_->setFont(systemFont(36, QFont::Medium));
    main->addWidget(artist_);
    live_ = new QLabel(tr("Live"), this);
    live_->setObjectName(QStringLiteral("bigLive"));
    live_->setFont(systemFont(64, QFont::Bold));
    main->addWidget(live_);
    main->addStretch(1);
    controls_ = new PlayerControls(model_, true, this);
    main->addWidget(controls_, 0, Qt::AlignLeft);
    // The main column has the stretch and the side column a fixed width, so extra width goes to
    // the main one. At the default 1200 pixels it gets 1200 - 96 for margins - 40 for spacing -
    // 300 = 764; at the minimum of 820 it gets 384.
    row->addLayout(main, 1);

    // The side column.
    side_ = new QWidget(this);
    side_->setObjectName(QStringLiteral("bigEarlier"));
    side_->setFixedWidth(sideWidth);
    auto* side = new QVBoxLayout(side_);
    side->setContentsMargins(0, 40, 0, 0);
    side->setSpacing(12);
    auto* heading = new QLabel(tr("Earlier on this station"), side_);
    heading->setObjectName(QStringLiteral("bigEarlierHeading"));
    heading->setFont(TextStyle::font(TextStyle::Style::headline));
    side->addWidget(heading);
    earlierList_ = new QVBoxLayout;
    earlierList_->setSpacing(12);
    side->addLayout(earlierList_);
    side->addStretch(1);
    row->addWidget(side_);

    // The theme comes before the whiteText calls, because they start from each label's current
    // palette, by then inherited from the window, and replace its text colour.
    applyTheme();
    whiteText(details_, 0.75);
    whiteText(artist_, 0.85);
    whiteText(heading, 0.75);

    Player& player = model_.player();
    connect(&player, &Player::stationChanged, this, &BigNowPlayingView::refresh);
    connect(&player, &Player::songChanged, this, &BigNowPlayingView::refresh);
    connect(&model_, &AppModel::libraryChanged, this, &BigNowPlayingView::refreshEarlier);
    connect(&model_, &AppModel::themeChanged, this, &BigNowPlayingView::applyTheme);
    // Signals report later changes only, so the first state has to be filled in here.
    refresh();
}

void BigNowPlayingView::applyTheme() {
    setPalette(darkWhite(model_.theme().accent()));
    // The gradient is read from the theme in paintEvent and is not part of the palette, so a
    // repaint is asked for even when the accent stays the same.
    update();
}

void BigNowPlayingView::refresh() {
    const Player& player = model_.player();
    const auto& station = player.station();
    const auto& song = player.song();
    // Without a station just "Nothing playing" remains of these labels. A station with a song
    // shows the title, and the artist if there is one; a station without a song shows "Live" in
    // their place.
    nothing_->setVisible(!station);
    header_->setVisible(station.has_value());
    title_->setVisible(station && song);
    artist_->setVisible(station && song && song->artist);
    live_->setVisible(station && !song);
    if (station) {
        icon_->setStation(*station);
        name_->setFullText(QString::fromStdString(station->name));
        details_->setFullText(NowPlayingBar::countryText(*station) + QStringLiteral(" · ") +
                              QString::fromStdString(station->detailLine()));
    }
    // Texts are set after visibility and only when there is a value; labels that were just hidden
    // may keep their old text until the next song.
    if (song) {
        title_->setText(QString::fromStdString(song->title));
        artist_->setFullText(QString::fromStdString(song->artist.value_or(std::string())));
    }
    refreshEarlier();
}

void BigNowPlayingView::refreshEarlier() {
    // takeAt hands the item over and gives null once the layout is empty, which ends the loop.
    // Deleting a layout item does not delete its widget, so both are deleted, the widget first
    // because it is reached through the item.
    while (QLayoutItem* item = earlierList_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const Player& player = model_.player();
    // earlierPlays returns copies, so the loop does not depend on the library's history staying
    // unchanged.
    for (const SongPlay& play : earlierPlays(model_.library().history, player.station(), player.song())) {
        auto* entry = new QWidget(side_);
        entry->setObjectName(QStringLiteral("earlierPlay"));
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        auto* title = new OneLineLabel(entry);
        title->setObjectName(QStringLiteral("earlierTitle"));
        QFont titleFont = TextStyle::font(TextStyle::Style::title3);
        titleFont.setWeight(QFont::DemiBold);
        title->setFont(titleFont);
        title->setFullText(QString::fromStdString(play.song.title));
        lines->addWidget(title);
        auto* details = new OneLineLabel(entry);
        details->setObjectName(QStringLiteral("earlierDetails"));
        details->setFullText(playDetails(play));
        whiteText(details, 0.7);
        lines->addWidget(details);
        earlierList_->addWidget(entry);
    }
}

void BigNowPlayingView::paintEvent(QPaintEvent*) {
    const auto colors = model_.theme().gradient();
    // Built from the current rect on each paint, so the colours run from the top left corner to
    // the bottom right one at any window size.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, colors[0]);
    gradient.setColorAt(1, colors[1]);
    QPainter(this).fillRect(rect(), gradient);
}

}  // namespace tolvane
