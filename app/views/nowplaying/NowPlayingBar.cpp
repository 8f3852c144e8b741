/*
 * Lays out one row that swaps between a hint and the player's station, followed by playback
 * controls, volume, output and the big-mode button. The constructor builds both halves once;
 * refresh() then shows one of them, depending on whether the player holds a station, and
 * applyColors() redraws symbols and text colours. A station change leads to refresh(), a theme or
 * palette change to applyColors(), so neither does the other's work. The status line, the controls
 * and the slider are handed the model or the player and are not updated from here.
 */
#include "app/views/nowplaying/NowPlayingBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/AppModel.h"
#include "app/interfaces/DesktopServices.h"
#include "app/views/nowplaying/AudioOutputButton.h"
#include "app/views/nowplaying/PlayerControls.h"
#include "app/views/nowplaying/StatusLine.h"
#include "app/views/nowplaying/VolumeSlider.h"
#include "app/views/toolkit/Countries.h"
#include "app/views/toolkit/OneLineLabel.h"
#include "app/views/toolkit/StationIconWidget.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

namespace {

constexpr int iconSide = 40;
constexpr int hintSymbolSide = 22;
constexpr int speakerSide = 11;
const QString hintSymbolName = QStringLiteral("dot.radiowaves.left.and.right");
const QString speakerName = QStringLiteral("speaker.fill");
const QString globeName = QStringLiteral("globe");

// Sets both text roles, since a label draws its text with WindowText and a tool button with
// ButtonText. The palette is copied, changed and set back, which leaves the widget's other colours
// as they were.
void setForeground(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

}  // namespace

QString NowPlayingBar::countryText(const Station& station) {
    const QString code = QString::fromStdString(station.countryCode);
    return flagEmoji(code) + u' ' + countryName(code, QString::fromStdString(station.country));
}

NowPlayingBar::NowPlayingBar(AppModel& model, LogoCache* logos, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("nowPlayingBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(12);

    // Nothing in the player: a symbol and the hint.
    hint_ = new QWidget(this);
    hint_->setObjectName(QStringLiteral("nowPlayingHint"));
    auto* hintRow = new QHBoxLayout(hint_);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(12);
    hintSymbol_ = new QLabel(hint_);
    // A pixmap does not tell which symbol it shows, so the name is kept in a property beside it.
    // applyColors() draws the pixmap itself, from the same constant.
    hintSymbol_->setProperty("symbol", hintSymbolName);
    hintSymbol_->setFixedSize(hintSymbolSide, hintSymbolSide);
    hintRow->addWidget(hintSymbol_);
    hintText_ = new QLabel(
        tr("Pick a station to play. Return or a double-click plays it; Ctrl+K finds anything."), hint_);
    hintText_->setObjectName(QStringLiteral("nowPlayingHintText"));
    // Without this the label would guess the format, and a translation that looks like markup
    // would be shown as rich text.
    hintText_->setTextFormat(Qt::PlainText);
    hintText_->setWordWrap(true);
    hintRow->addWidget(hintText_, 1);
    // The hint takes the free width before the flexible space does, so it wraps only when it must.
    row->addWidget(hint_, 100);

    // A station in the player: its icon and a column of name, status and origin.
    icon_ = new StationIconWidget(logos, model_.offline(), iconSide, this);
    icon_->setObjectName(QStringLiteral("nowPlayingIcon"));
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    column_ = new QWidget(this);
    column_->setObjectName(QStringLiteral("nowPlayingColumn"));
    column_->setMaximumWidth(columnMaximumWidth);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    name_ = new OneLineLabel(column_);
    name_->setObjectName(QStringLiteral("nowPlayingName"));
    name_->setFont(TextStyle::font(TextStyle::Style::headline));
    column->addWidget(name_);
    status_ = new StatusLine(model_.player(), column_);
    column->addWidget(status_);
    auto* origin = new QWidget(column_);
    auto* originRow = new QHBoxLayout(origin);
    originRow->setContentsMargins(0, 0, 0, 0);
    originRow->setSpacing(6);
    country_ = new OneLineLabel(origin);
    country_->setObjectName(QStringLiteral("nowPlayingCountry"));
    country_->setFont(TextStyle::font(TextStyle::Style::caption));
    originRow->addWidget(country_);
    website_ = new QToolButton(origin);
    website_->setObjectName(QStringLiteral("stationWebsite"));
    website_->setText(tr("Station website"));
    website_->setAccessibleName(tr("Station website"));
    website_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    website_->setAutoRaise(true);
    website_->setCursor(Qt::PointingHandCursor);
    website_->setFont(TextStyle::font(TextStyle::Style::caption));
    website_->setIconSize(QSize(10, 10));
    website_->setProperty("symbol", globeName);
    originRow->addWidget(website_);
    originRow->addStretch(1);
    column->addWidget(origin);
    // The column has stretch 0, so spare width goes to the flexible space behind it. The hint
    // outweighs that space 100 to 1 while it shows; once hidden, it takes no part in the layout.
    row->addWidget(column_, 0, Qt::AlignVCenter);
    // The station is read at the press, not captured earlier, so the link belongs to whatever is
    // in the player now. Without a station, a desktop service or an address, nothing is opened.
    connect(website_, &QToolButton::clicked, this, [this] {
        const auto& station = model_.player().station();
        if (!station || !model_.desktop()) return;
        if (const auto address = DesktopServices::homepageAddress(*station))
            model_.desktop()->openUrl(*address);
    });

    // The flexible space; the row's spacing already keeps it at least 8 wide.
    row->addStretch(1);

    row->addWidget(new PlayerControls(model_, false, this));

    auto* volumeGroup = new QHBoxLayout;
    volumeGroup->setSpacing(6);
    speaker_ = new QLabel(this);
    speaker_->setProperty("symbol", speakerName);
    speaker_->setFixedSize(speakerSide, speakerSide);
    volumeGroup->addWidget(speaker_);
    volumeGroup->addWidget(new VolumeSlider(model_.player(), this));
    row->addLayout(volumeGroup);

    auto* output = new AudioOutputButton(model_.player(), QSize(26, 22), this);
    output->setToolTip(tr("Audio Output"));
    row->addWidget(output);

    bigMode_ = new QToolButton(this);
    bigMode_->setObjectName(QStringLiteral("bigNowPlaying"));
    bigMode_->setAutoRaise(true);
    bigMode_->setProperty("symbol", QStringLiteral("arrow.up.left.and.arrow.down.right"));
    bigMode_->setIconSize(QSize(14, 14));
    bigMode_->setToolTip(tr("Big Now Playing"));
    bigMode_->setAccessibleName(tr("Big Now Playing"));
    row->addWidget(bigMode_);
    connect(bigMode_, &QToolButton::clicked, this, [this] { model_.openBigMode(); });

    // Connected after everything is built, because both slots dereference the child widgets. The
    // two direct calls below give the first colours and contents, which no signal would bring.
    Player& player = model_.player();
    connect(&player, &Player::stationChanged, this, &NowPlayingBar::refresh);
    connect(&model_, &AppModel::themeChanged, this, &NowPlayingBar::applyColors);
    applyColors();
    refresh();
}

// Hint and station widgets get opposite visibility, so the two halves never show together. Without
// a station the method stops before it reads one; the old name and country stay in their labels,
// but inside the hidden column, and the next station overwrites them.
void NowPlayingBar::refresh() {
    const auto& station = model_.player().station();
    hint_->setVisible(!station);
    icon_->setVisible(station.has_value());
    column_->setVisible(station.has_value());
    if (!station) return;
    icon_->setStation(*station);
    name_->setFullText(QString::fromStdString(station->name));
    country_->setFullText(countryText(*station));
    // Decided by the same lookup the click uses, so the button shows only when there is an address
    // to open.
    website_->setVisible(DesktopServices::homepageAddress(*station).has_value());
}

// Pixmaps and icons have their colour drawn in, so a new palette or theme needs them made again.
// Palettes are set on children only, never on the bar itself, so changeEvent() does not set off
// another round.
void NowPlayingBar::applyColors() {
    const QPalette& colors = palette();
    hintSymbol_->setPixmap(Symbols::pixmap(hintSymbolName, hintSymbolSide,
                                           Style::fg(Style::Level::tertiary, colors), devicePixelRatioF()));
    setForeground(hintText_, Style::fg(Style::Level::secondary, colors));
    setForeground(name_, Style::fg(Style::Level::primary, colors));
    setForeground(country_, Style::fg(Style::Level::secondary, colors));
    setForeground(website_, Tint::color(colors));
    website_->setIcon(Symbols::icon(globeName, Tint::color(colors)));
    speaker_->setPixmap(Symbols::pixmap(speakerName, speakerSide, Style::fg(Style::Level::secondary, colors),
                                        devicePixelRatioF()));
    bigMode_->setIcon(Symbols::icon(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                    Style::fg(Style::Level::primary, colors)));
}

void NowPlayingBar::paintEvent(QPaintEvent*) {
    // The bar material: the window colour, a shade apart from the content above.
    QPainter p(this);
    QColor fill = palette().color(QPalette::Window);
    // A dark window gets a lighter strip, a light one a darker strip. lighter(112) multiplies the
    // brightness by 1.12, so 50 becomes 56; darker(103) divides it by 1.03, so 206 becomes 200.
    fill = Style::isDark(palette()) ? fill.lighter(112) : fill.darker(103);
    p.fillRect(rect(), fill);
}

void NowPlayingBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColors();
}

}  // namespace tolvane
