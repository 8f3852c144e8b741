/*
 * Draws a mood board as a clickable gradient card and works out how tall it must be.
 * heightForWidth() and paintEvent() use the same fonts, spacings and wrap(), so a change to one
 * layout must be made in the other or text will overlap or be cut. The count is the only content
 * that changes after construction, and a new one refreshes both the picture and the accessible
 * name.
 */
#include "app/views/discover/BoardCard.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "app/views/toolkit/Counts.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"

namespace tolvane {

namespace {

constexpr int stackSpacing = 6;
// Least space kept between the top row and the title, on top of the stack spacing on both sides.
constexpr int minimumGap = 10;

QFont countFont() {
    QFont f = TextStyle::font(TextStyle::Style::caption);
    f.setWeight(QFont::Medium);
    return f;
}

QFont titleFont() {
    QFont f = TextStyle::font(TextStyle::Style::title3);
    f.setBold(true);
    return f;
}

QFont subtitleFont() {
    return TextStyle::font(TextStyle::Style::callout);
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

QString BoardCard::stationsText(int64_t count) {
    return stationCount(count);
}

// For example, 0xFF8000 gives red 255/255, green 128/255 and blue 0, fully opaque.
QColor BoardCard::color(uint32_t rgb) {
    return QColor::fromRgbF(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                            float(rgb & 0xFF) / 255.0f, 1.0f);
}

// Empty text or a width or line limit of zero or less gives no lines. With a limit of 2, the first
// line is what the layout fits, and the second takes all the remaining text, shortened only if it
// is too wide. Words longer than the width are broken inside.
QStringList BoardCard::wrap(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines <= 0) return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width decides how much text the line holds, so it must be set before the line's
        // length is read.
        line.setLineWidth(width);
        if (lines.size() + 1 == maxLines) {
            // The last line takes the rest, elided.
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight,
                                                   width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

BoardCard::BoardCard(MoodBoard board, int64_t count, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), board_(std::move(board)), count_(count) {
    setObjectName(QStringLiteral("boardCard-") + qs(board_.id));
    setProperty("symbol", qs(board_.symbol));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // An empty function would throw when called, so it isn't connected.
    if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    refreshAccessibility();
}

void BoardCard::setCount(int64_t count) {
    if (count == count_) return;
    count_ = count;
    refreshAccessibility();
    update();
}

void BoardCard::refreshAccessibility() {
    setAccessibleName(tr("%1: %2, %3").arg(qs(board_.title), qs(board_.subtitle), stationsText(count_)));
}

// At least one subtitle line is counted, even for an empty subtitle. For example, with a 24 high
// top row, a 20 high title and two subtitle lines of 16, the content is 24+6+10+6+20+6+32 = 104,
// and 132 with padding. With one line it would be 116, so the minimum of 120 applies.
int BoardCard::heightForWidth(int width) const {
    const int inner = width - 2 * padding;
    const int top = std::max(symbolSide, QFontMetrics(countFont()).height());
    const int subtitleLines =
        std::max<int>(1, int(wrap(qs(board_.subtitle), subtitleFont(), inner, 2).size()));
    const int content = top + stackSpacing + minimumGap + stackSpacing + QFontMetrics(titleFont()).height() +
                        stackSpacing + subtitleLines * QFontMetrics(subtitleFont()).lineSpacing();
    return std::max(minimumHeight, content + 2 * padding);
}

QSize BoardCard::sizeHint() const {
    return {240, heightForWidth(240)};
}

QSize BoardCard::minimumSizeHint() const {
    return {120, minimumHeight};
}

// Clicks in the corners cut off by the rounding don't count as hits.
bool BoardCard::hitButton(const QPoint& pos) const {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    return shape.contains(QPointF(pos));
}

void BoardCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);

    QLinearGradient gradient(r.topLeft(), r.bottomRight());
    const auto& colors = board_.colors;
    if (colors.empty()) gradient.setColorAt(0, QColor(Qt::gray));
    // Stops are spread evenly, so three colours sit at 0, 0.5 and 1. A single colour is placed at
    // 0, which avoids dividing by zero, and fills the whole card.
    for (size_t i = 0; i < colors.size(); ++i)
        gradient.setColorAt(colors.size() == 1 ? 0.0 : qreal(i) / qreal(colors.size() - 1), color(colors[i]));
    p.fillPath(shape, gradient);
    if (isDown()) p.fillPath(shape, QColor(0, 0, 0, 40));
    if (hasFocus()) {
        p.setPen(QPen(Qt::white, 2));
        // The 2 wide pen is centred on this line, so the inset of 1.5 keeps the whole ring inside
        // the card.
        const QRectF ring = r.adjusted(1.5, 1.5, -1.5, -1.5);
        p.drawRoundedRect(ring, radius - 1.5, radius - 1.5);
    }

    const QRect inner = rect().adjusted(padding, padding, -padding, -padding);
    const QColor white(Qt::white);
    QColor soft = white;
    soft.setAlphaF(0.85f);

    // Symbol and count share this height, each centred in it: with a count font 30 high, the
    // symbol moves down by 3.
    const int top = std::max(symbolSide, QFontMetrics(countFont()).height());
    p.drawPixmap(QPoint(inner.left(), inner.top() + (top - symbolSide) / 2),
                 Symbols::pixmap(qs(board_.symbol), symbolSide, white, devicePixelRatioF()));
    p.setFont(countFont());
    p.setPen(soft);
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), top), Qt::AlignRight | Qt::AlignVCenter,
               stationsText(count_));

    // Title and subtitle sit at the bottom; the flexible gap above them takes the rest.
    const QFontMetrics subtitleMetrics(subtitleFont());
    const QStringList lines = wrap(qs(board_.subtitle), subtitleFont(), inner.width(), 2);
    // QRect::bottom() is one less than the real edge, hence the + 1. `y` is the top of the
    // subtitle block; drawing at a point needs the baseline, so the ascent is added for each line.
    int y = inner.bottom() + 1 - int(lines.size()) * subtitleMetrics.lineSpacing();
    p.setFont(subtitleFont());
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QPoint(inner.left(), y + i * subtitleMetrics.lineSpacing() + subtitleMetrics.ascent()),
                   lines[i]);
    const QFontMetrics titleMetrics(titleFont());
    // Moves `y` up from the subtitle to the top of the title.
    y -= stackSpacing + titleMetrics.height();
    p.setFont(titleFont());
    p.setPen(white);
    p.drawText(QRect(inner.left(), y, inner.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(qs(board_.title), Qt::ElideRight, inner.width()));
}

}  // namespace tolvane
