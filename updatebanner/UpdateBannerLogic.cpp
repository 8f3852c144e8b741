/*
 * Turns plain facts about an update and the app's windows into decisions: which buttons the bar
 * has, whether the bar or the standard window takes an offer, which window suits it, and how the
 * badge and the notes read. The functions keep no state between calls and change nothing outside
 * themselves, so the caller gathers the facts and carries out the answer. pick filters through
 * isEligible, and notesText strips markup before it hands the rest to decodeEntities.
 */
#include "updatebanner/UpdateBannerLogic.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace updatebanner::UpdateBannerLogic {

std::vector<UpdateBannerAction> actions(UpdateBannerStage stage, bool hasNotes) {
    std::vector<UpdateBannerAction> list;
    if (hasNotes) list.push_back(UpdateBannerAction::whatsNew);
    if (stage != UpdateBannerStage::installing) list.push_back(UpdateBannerAction::skip);
    list.push_back(UpdateBannerAction::later);
    list.push_back(UpdateBannerAction::install);
    return list;
}

// With ours "1", a current label "3" gives nullopt and so stays as it is, while no label, an empty
// one or "1" gives "1".
std::optional<QString> badgeLabel(const std::optional<QString>& current, const QString& ours) {
    if (current && !current->isEmpty() && *current != ours) return std::nullopt;
    return ours;
}

// Both tests count: an equal label that is not owned stays, and so does an owned one whose text
// has since changed.
bool shouldClearBadge(const std::optional<QString>& current, const QString& ours, bool owned) {
    return owned && current && *current == ours;
}

// Any one of the first three flags sends the offer to the standard window, whatever the setting or
// the windows say. The bar needs both enabled and hasWindow on top of that.
UpdateBannerRoute route(bool userInitiated, bool critical, bool informationOnly, bool enabled,
                        bool hasWindow) {
    if (userInitiated || critical || informationOnly || !(enabled && hasWindow))
        return UpdateBannerRoute::standard;
    return UpdateBannerRoute::banner;
}

// The size limits are inclusive: 360 by 160 passes, 359 by 160 does not. A window that is not main
// still passes if it could become main.
bool isEligible(const UpdateWindowCandidate& c) {
    return c.isVisible && !c.isMiniaturized && (c.isMain || c.canBecomeMain) && c.isNormalLevel &&
           !c.isSheet && !c.isPanel && !c.isUpdaterWindow && c.width >= minimumWindowWidth &&
           c.height >= minimumWindowHeight;
}

// One pass is enough, because an eligible key window ends the search and the first main and first
// eligible ones are remembered on the way. With eligible windows 1 (plain), 2 (main) and 3 (key)
// the answer is 3; without the key window it is 2.
std::optional<int> pick(const std::vector<UpdateWindowCandidate>& candidates) {
    const UpdateWindowCandidate* firstEligible = nullptr;
    const UpdateWindowCandidate* firstMain = nullptr;
    for (const auto& candidate : candidates) {
        if (!isEligible(candidate)) continue;
        if (candidate.isKey) return candidate.id;
        if (!firstMain && candidate.isMain) firstMain = &candidate;
        if (!firstEligible) firstEligible = &candidate;
    }
    if (firstMain) return firstMain->id;
    if (firstEligible) return firstEligible->id;
    return std::nullopt;
}

UpdateBannerPlacement placement(bool hasTitleBar) {
    return hasTitleBar ? UpdateBannerPlacement::titlebarAccessory : UpdateBannerPlacement::overlay;
}

// A 400 by 300 window on a 1001 by 601 frame at the origin gives 300.5 and 150.5, rounded to 301
// and 151.
QPointF centredOrigin(const QRectF& frame, const QSizeF& size) {
    // std::round takes halves away from zero.
    return {std::round(frame.center().x() - size.width() / 2),
            std::round(frame.center().y() - size.height() / 2)};
}

namespace {

QRegularExpression pattern(const char* text) {
    return QRegularExpression(QString::fromUtf8(text), QRegularExpression::UseUnicodePropertiesOption);
}

bool isHorizontalSpace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimHorizontal(const QString& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isHorizontalSpace(line[begin])) ++begin;
    while (end > begin && isHorizontalSpace(line[end - 1])) --end;
    return line.mid(begin, end - begin);
}

}  // namespace

// The order matters: &amp; is decoded last, so "&amp;lt;" ends as the text "&lt;" and is not
// decoded a second time into "<".
QString decodeEntities(const QString& text) {
    static const std::pair<const char16_t*, const char16_t*> named[] = {
        {u"&quot;", u"\""},       {u"&apos;", u"'"},       {u"&#39;", u"'"},        {u"&lt;", u"<"},
        {u"&gt;", u">"},          {u"&nbsp;", u" "},       {u"&ndash;", u"\u2013"}, {u"&mdash;", u"\u2014"},
        {u"&hellip;", u"\u2026"}, {u"&rsquo;", u"\u2019"}, {u"&lsquo;", u"\u2018"}, {u"&rdquo;", u"\u201D"},
        {u"&ldquo;", u"\u201C"},
    };
    QString result = text;
    for (const auto& [reference, character] : named)
        result.replace(QString::fromUtf16(reference), QString::fromUtf16(character));

    static const QRegularExpression numeric(QStringLiteral("&#(x?)([0-9A-Fa-f]+);"));
    QString decoded;
    qsizetype copied = 0;
    auto matches = numeric.globalMatch(result);
    while (matches.hasNext()) {
        const auto match = matches.next();
        // Match positions refer to result, which stays unchanged in this loop, so the text between
        // references is copied over by offset.
        decoded += QStringView(result).mid(copied, match.capturedStart() - copied);
        bool ok = false;
        const uint value = match.captured(2).toUInt(&ok, match.captured(1) == u"x" ? 16 : 10);
        // A number that does not parse, lies above 0x10FFFF or is a surrogate half is no
        // character, so the reference stays as written: "&#8226;" becomes a bullet, "&#xD800;" is
        // kept.
        if (ok && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
            const char32_t scalar = value;
            decoded += QString::fromUcs4(&scalar, 1);
        } else {
            decoded += match.captured(0);
        }
        copied = match.capturedEnd();
    }
    decoded += QStringView(result).mid(copied);
    decoded.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return decoded;
}

QString notesText(const std::optional<QString>& description, const std::optional<QString>& format) {
    if (!description || description->isEmpty()) return {};
    // A missing format counts as HTML; any format other than html, in whatever case, is just
    // trimmed.
    if (format && format->toLower() != u"html") return description->trimmed();

    // The steps run in this order. Script and style elements go with their contents before the
    // last step, which removes bare tags and would leave their code behind as text. CDATA markers
    // go first, since that last step could take a whole section for one tag.
    static const std::pair<QRegularExpression, QString> steps[] = {
        {pattern(R"((?i)<!\[CDATA\[|\]\]>)"), QString()},
        {pattern(R"((?is)<(script|style)[^>]*>.*?</\1>)"), QString()},
        {pattern(R"((?i)<li[^>]*>)"), QStringLiteral("\n\u2022 ")},
        {pattern(R"((?i)<br\s*/?>)"), QStringLiteral("\n")},
        {pattern(R"((?i)</(p|li|ul|ol|h[1-6]|div)>)"), QStringLiteral("\n")},
        {pattern(R"((?i)<(p|h[1-6]|div)[^>]*>)"), QStringLiteral("\n")},
        {pattern(R"(<[^>]+>)"), QString()},
    };
    QString text = *description;
    for (const auto& [expression, replacement] : steps) text.replace(expression, replacement);
    // Decoding follows the tag removal, so an escaped "&lt;b&gt;" survives as visible text.
    text = decodeEntities(text);

    static const QRegularExpression blanks = pattern(R"([ \t\x{00A0}]+)");
    // CRLF and a lone CR end lines as LF does, so such notes lose their blank lines like LF notes.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        line.replace(blanks, QStringLiteral(" "));
        line = trimHorizontal(line);
        if (!line.isEmpty()) lines << line;
    }
    return lines.join(u'\n');
}

}  // namespace updatebanner::UpdateBannerLogic
