/*
 * Turns the player's state into one line of text and a tone, then the tone into a colour.
 * content() does the first part from the player alone, without a widget; refresh() applies its
 * result and runs on each state, song or station signal and on palette changes.
 */
#include "app/views/nowplaying/StatusLine.h"

#include <QEvent>

#include "app/Player.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/TextStyle.h"

namespace tolvane {

QColor StatusLine::warningColor() {
    return QColor(0xf0, 0x8a, 0x00);
}

StatusLine::Content StatusLine::content(const Player& player) {
    using Kind = Player::State::Kind;
    switch (player.state().kind) {
        case Kind::connecting:
            return {tr("Connecting…"), Tone::secondary};
        case Kind::paused:
            return {tr("Paused"), Tone::secondary};
        case Kind::failed:
            return {QString::fromStdString(player.state().message), Tone::warning};
        case Kind::idle:
        case Kind::playing:
            break;
    }
    // Reached only when idle or playing: the song wins over the station's details. With neither,
    // the text is empty and the tone stays at its default, secondary.
    if (const auto& song = player.song()) return {QString::fromStdString(song->display()), Tone::primary};
    if (const auto& station = player.station())
        return {QString::fromStdString(station->detailLine()), Tone::secondary};
    return {};
}

StatusLine::StatusLine(Player& player, QWidget* parent) : OneLineLabel(parent), player_(player) {
    setObjectName(QStringLiteral("statusLine"));
    setFont(TextStyle::font(TextStyle::Style::callout));
    connect(&player_, &Player::stateChanged, this, &StatusLine::refresh);
    connect(&player_, &Player::songChanged, this, &StatusLine::refresh);
    connect(&player_, &Player::stationChanged, this, &StatusLine::refresh);
    refresh();
}

void StatusLine::changeEvent(QEvent* event) {
    OneLineLabel::changeEvent(event);
    // The colours follow the palette of whatever hosts the line (the big window's is dark).
    if (event->type() == QEvent::PaletteChange && !refreshing_) refresh();
}

void StatusLine::refresh() {
    const Content c = content(player_);
    tone_ = c.tone;
    setFullText(c.text);
    QColor color;
    switch (tone_) {
        case Tone::primary:
            // The host's palette is the source, because the line's own WindowText is overwritten
            // below.
            color = Style::fg(Style::Level::primary, parentWidget() ? parentWidget()->palette() : palette());
            break;
        case Tone::secondary:
            color =
                Style::fg(Style::Level::secondary, parentWidget() ? parentWidget()->palette() : palette());
            break;
        case Tone::warning:
            color = warningColor();
            break;
    }
    // setPalette() delivers PaletteChange before it returns, and changeEvent() would then call
    // refresh() from inside itself. The flag must be up around that call.
    refreshing_ = true;
    QPalette own = palette();
    own.setColor(QPalette::WindowText, color);
    setPalette(own);
    refreshing_ = false;
}

}  // namespace tolvane
