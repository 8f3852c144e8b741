/*
 * Keeps a row of four buttons in step with the player and the library. A press only calls the
 * model and leaves the buttons as they are; signals of the model and the player lead back to
 * refresh(), which picks the symbols, colours and accessible names from the current state. The
 * same row serves two sizes, chosen once at construction.
 */
#include "app/views/nowplaying/PlayerControls.h"
#include "app/views/nowplaying/FavoriteButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

#include "app/AppModel.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

namespace {

void showSymbol(QToolButton* button, const QString& name, const QColor& color) {
    button->setProperty("symbol", name);
    button->setIcon(Symbols::icon(name, color));
}

}  // namespace

// The values stand in the order of the fields: the large row has gaps of 22, side symbols of 24
// and a play symbol of 56, the small one 10, 14 and 30.
PlayerControls::Measures PlayerControls::measures(bool large) {
    // The symbols of the small row follow the body text (13), the large row's the title text (22).
    return large ? Measures{22, 24, 56} : Measures{10, 14, 30};
}

PlayerControls::PlayerControls(AppModel& model, bool large, QWidget* parent)
    : QWidget(parent), model_(model), measures_(measures(large)), row_(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("playerControls"));
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(measures_.spacing);

    previous_ = addButton(QStringLiteral("previousFavorite"), measures_.symbol);
    previous_->setAccessibleName(tr("Previous Favorite"));
    previous_->setToolTip(tr("Previous favorite"));
    connect(previous_, &QToolButton::clicked, this, [this] { model_.stepFavorite(-1); });

    playPause_ = addButton(QStringLiteral("playPause"), measures_.playPause);
    connect(playPause_, &QToolButton::clicked, this, [this] { model_.togglePlay(); });

    next_ = addButton(QStringLiteral("nextFavorite"), measures_.symbol);
    next_->setAccessibleName(tr("Next Favorite"));
    next_->setToolTip(tr("Next favorite"));
    connect(next_, &QToolButton::clicked, this, [this] { model_.stepFavorite(1); });

    favorite_ = addButton(QStringLiteral("favoriteButton"), measures_.symbol);
    connect(favorite_, &QToolButton::clicked, this, [this] {
        // Looked up at the press, as the optional must not be read while the player is empty.
        if (const auto& station = model_.player().station()) model_.toggleFavorite(*station);
    });

    Player& player = model_.player();
    connect(&player, &Player::stateChanged, this, &PlayerControls::refresh);
    connect(&player, &Player::stationChanged, this, &PlayerControls::refresh);
    // The heart depends on the library, which can change while the same station stays in the
    // player.
    connect(&model_, &AppModel::libraryChanged, this, &PlayerControls::refresh);
    connect(&model_, &AppModel::themeChanged, this, &PlayerControls::refresh);
    // All four buttons must exist by now, since refresh() draws on them.
    refresh();
}

QToolButton* PlayerControls::addButton(const QString& objectName, int side) {
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIconSize(QSize(side, side));
    // Tab reaches the buttons, but a click does not take the focus away from, say, a text field.
    button->setFocusPolicy(Qt::TabFocus);
    row_->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

void PlayerControls::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icons have their colour drawn in, so a new palette shows only once they are made again.
    if (event->type() == QEvent::PaletteChange) refresh();
}

void PlayerControls::refresh() {
    const QPalette& colors = palette();
    const QColor primary = Style::fg(Style::Level::primary, colors);
    showSymbol(previous_, QStringLiteral("backward.fill"), primary);
    showSymbol(next_, QStringLiteral("forward.fill"), primary);

    // Connecting counts as active, so the button already offers Pause before the station plays.
    const bool active = model_.player().state().playingOrConnecting();
    showSymbol(playPause_, active ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill"),
               primary);
    playPause_->setAccessibleName(active ? tr("Pause") : tr("Play"));

    const auto& station = model_.player().station();
    favorite_->setVisible(station.has_value());
    if (!station) return;
    const bool isFavorite = model_.library().isFavorite(station->id);
    showSymbol(favorite_, FavoriteButton::symbolName(isFavorite),
               isFavorite ? Tint::color(colors) : Style::fg(Style::Level::tertiary, colors));
    favorite_->setAccessibleName(FavoriteButton::accessibleLabel(isFavorite));
}

}  // namespace tolvane
