#pragma once

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace tolvane {

// The country flags of the station table, each drawn once: a colour emoji glyph costs a millisecond
// or more to draw. The flags a paint is about to need can be drawn beforehand on a worker thread; the
// table then takes them instead of drawing them itself. Used from the UI thread only.
class FlagPixmaps {
public:
    // `flag` as the table shows it, in `font` at `ratio`: drawn before, else the worker's (waited for
    // while the worker draws it), else drawn now.
    static QPixmap pixmap(const QString& flag, const QFont& font, qreal ratio);

    // Starts drawing `flags`, in order, on a worker thread; those drawn or under way already are left
    // out. A flag that pixmap() asks for before the worker reached it is drawn there instead.
    static void prepare(const QStringList& flags, const QFont& font, qreal ratio);

    // Whether pixmap() would take `flag` without drawing it: drawn, or given to the worker.
    static bool isDrawnOrPrepared(const QString& flag, const QFont& font, qreal ratio);

    // The drawing itself: into a pixmap, as on the UI thread, and into an image, as on a worker.
    static QPixmap draw(const QString& flag, const QFont& font, qreal ratio);
    static QImage drawImage(const QString& flag, const QFont& font, qreal ratio);
};

}  // namespace tolvane
