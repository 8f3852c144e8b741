/*
 * Shows whether one station is a favourite and toggles that on a click. The click changes just the
 * model; the icon follows when libraryChanged leads back to refresh, which setStation and palette
 * changes also call.
 */
#include "app/views/nowplaying/FavoriteButton.h"

#include <QEvent>

#include "app/AppModel.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/Tint.h"

namespace tolvane {

FavoriteButton::FavoriteButton(AppModel& model, QWidget* parent) : QToolButton(parent), model_(model) {
    setObjectName(QStringLiteral("favoriteButton"));
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setIconSize(QSize(symbolSize, symbolSize));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] {
        // Queued: in Favorites the row holding this button may go with the change.
        QMetaObject::invokeMethod(
            &model_, [m = &model_, station = station_] { m->toggleFavorite(station); }, Qt::QueuedConnection);
    });
    connect(&model_, &AppModel::libraryChanged, this, &FavoriteButton::refresh);
    refresh();
}

void FavoriteButton::setStation(const Station& station) {
    station_ = station;
    refresh();
}

bool FavoriteButton::isFavorite() const {
    // Until setStation is called the id is empty, which counts as no favourite.
    return !station_.id.empty() && model_.library().isFavorite(station_.id);
}

QString FavoriteButton::symbolName(bool favorite) {
    return favorite ? QStringLiteral("heart.fill") : QStringLiteral("heart");
}

QString FavoriteButton::accessibleLabel(bool favorite) {
    return favorite ? tr("Remove from Favorites") : tr("Add to Favorites");
}

void FavoriteButton::refresh() {
    const bool favorite = isFavorite();
    const QString symbol = symbolName(favorite);
    // The outline's colour comes from the palette, hence the refresh in changeEvent.
    const QColor color = favorite ? Tint::color() : Style::fg(Style::Level::tertiary, palette());
    setProperty("symbol", symbol);
    setIcon(QIcon(Symbols::pixmap(symbol, symbolSize, color, devicePixelRatioF())));
    setAccessibleName(accessibleLabel(favorite));
}

void FavoriteButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) refresh();
}

}  // namespace tolvane
