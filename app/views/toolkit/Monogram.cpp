/*
 * Derives a tile's colour and letters from a name alone, so the same name gives the same tile
 * without anything being stored. The name is hashed to a hue shared by both ends of a gradient,
 * and its words are cut down to initials; paint() puts the two together.
 */
#include "app/views/toolkit/Monogram.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include "app/views/toolkit/Words.h"

namespace tolvane {

namespace {

bool isLetterOrNumber(char32_t c) {
    // Goes by Unicode properties, so letters of any script count, as do numerals such as "½".
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Takes a whole user-perceived character, so a combining accent stays with its letter.
QString firstGrapheme(const QString& word) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? word.left(end) : word;
}

}  // namespace

int64_t stableNameHash(int64_t seed, const QString& name) {
    // Unsigned arithmetic wraps where signed overflow would be undefined.
    uint64_t h = static_cast<uint64_t>(seed);
    // Iterates code points, so a surrogate pair is one step. Seed 7 and "AB" give 7 × 31 + 65 =
    // 282, then 282 × 31 + 66 = 8808.
    for (const char32_t scalar : name.toUcs4()) h = h * 31u + scalar;
    return static_cast<int64_t>(h);
}

QString Monogram::initials(const QString& name) {
    QString result;
    int taken = 0;
    for (const QString& word : nameWords(name)) {
        // constFirst() needs a non-empty word. Words that begin with a symbol are skipped and do
        // not count towards the two.
        const char32_t first = word.toUcs4().constFirst();
        if (!isLetterOrNumber(first)) continue;
        result += firstGrapheme(word);
        if (++taken == 2) break;
    }
    // Upper-casing can lengthen the text: "ß" becomes "SS".
    return result.toUpper();
}

QString Monogram::tileText(const QString& name) {
    const QString text = initials(name);
    return text.isEmpty() ? QStringLiteral("\u266A") : text;
}

qreal Monogram::hueOfHash(int64_t hash) {
    // Negated as unsigned, because the lowest int64_t has no positive counterpart. A hash of -725
    // gives 725, and 725 % 360 = 5.
    const uint64_t magnitude = hash < 0 ? 0 - static_cast<uint64_t>(hash) : static_cast<uint64_t>(hash);
    return static_cast<qreal>(magnitude % 360) / 360.0;
}

qreal Monogram::hue(const QString& name) {
    // The seed is part of each name's colour; another one would recolour the tiles.
    return hueOfHash(stableNameHash(7, name));
}

QColor Monogram::topColor(const QString& name) {
    return QColor::fromHsvF(static_cast<float>(hue(name)), 0.55f, 0.85f);
}

QColor Monogram::bottomColor(const QString& name) {
    // Same hue as topColor(), but more saturated and darker.
    return QColor::fromHsvF(static_cast<float>(hue(name)), 0.70f, 0.55f);
}

void Monogram::paint(QPainter& painter, const QRectF& rect, const QString& name) {
    // The shorter side sets the corner and text sizes. At 84 pixels the radius is 18.48 and the
    // font 31.92, rounded to 32.
    const qreal side = std::min(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath tile;
    tile.addRoundedRect(rect, cornerFactor * side, cornerFactor * side);
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, topColor(name));
    gradient.setColorAt(1, bottomColor(name));
    painter.fillPath(tile, gradient);

    QFont font = QApplication::font();
    font.setBold(true);
    // setPixelSize() needs a positive value, which a tiny tile would otherwise round away.
    font.setPixelSize(std::max(1, qRound(initialsFactor * side)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, tileText(name));
    painter.restore();
}

}  // namespace tolvane
