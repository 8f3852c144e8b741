#pragma once

#include <QFont>

namespace tolvane {

// The text styles of the screens, scaled from the application font, which stands for the body
// style (13 points).
class TextStyle {
public:
    enum class Style { title, title2, title3, headline, body, callout, caption, caption2 };

    // `base` is the body font; the application font when not given.
    static QFont font(Style style);
    static QFont font(Style style, const QFont& base);
    // Size relative to the body style.
    static qreal scale(Style style);
};

}  // namespace tolvane
