/*
 * The whole text is stored apart from what QLabel shows, which is a shortened copy. Setting the
 * text, resizing and changing the font each rebuild that copy from the stored text, so a label
 * that grows wider gets back what was cut.
 */
#include "app/views/toolkit/OneLineLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace tolvane {

OneLineLabel::OneLineLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void OneLineLabel::setFullText(const QString& text) {
    // An empty text is let through even when nothing changed.
    if (text == full_ && !text.isEmpty()) return;
    full_ = text;
    setAccessibleName(full_);
    elide();
    updateGeometry();
}

QSize OneLineLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    // Measured on the whole text: the shown one would give a cut label its cut width as the size
    // to ask for.
    return {metrics.horizontalAdvance(full_) + m.left() + m.right() + 1,
            metrics.height() + m.top() + m.bottom()};
}

QSize OneLineLabel::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void OneLineLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void OneLineLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        elide();
        updateGeometry();
    }
}

void OneLineLabel::elide() {
    // Line breaks in outside text would make a second line.
    QString flat = full_;
    flat.replace(u'\n', u' ').replace(u'\r', u' ');
    setText(QFontMetrics(font()).elidedText(flat, Qt::ElideRight, std::max(0, contentsRect().width())));
}

}  // namespace tolvane
