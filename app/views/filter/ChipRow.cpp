/*
 * Turns the model's filter and top tags into a single scrolling line of chips. specs() describes
 * the row as a plain list, rebuild() replaces the widgets when that list differs from the one
 * shown, and activate() turns a click into a change of the model. A click does not touch the chips
 * itself: the model's change signals lead back to rebuild(). With both scroll bars hidden, the
 * wheel is caught on the viewport to move the row.
 */
#include "app/views/filter/ChipRow.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "app/AppModel.h"
#include "app/views/toolkit/Chip.h"
#include "app/views/toolkit/Countries.h"
#include "app/views/toolkit/QueryTitles.h"
#include "app/views/toolkit/Words.h"

namespace tolvane {

namespace {

constexpr int dividerHeight = 16;

QString translated(const char* text) {
    return QCoreApplication::translate("ChipRow", text);
}

// The set's texts in plain string order.
std::vector<std::string> ascending(const TextSet& set) {
    // The order must not depend on how the set iterates: rebuild() compares the lists entry by
    // entry, so a mere change of order would replace the chips.
    std::vector<std::string> out(set.begin(), set.end());
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return plainLess(QString::fromStdString(a), QString::fromStdString(b));
    });
    return out;
}

// Active criteria are both selected and removable; suggestions are built separately in specs()
// with both off.
ChipRow::Spec criterionChip(ChipRow::Criterion criterion, std::string value, QString title, QString symbol) {
    return {criterion, std::move(value), std::move(title), std::move(symbol), true, true};
}

}  // namespace

ChipRow::ChipRow(AppModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model), boards_(moodBoards()), strip_(new QWidget) {
    setObjectName(QStringLiteral("chipRow"));
    setAccessibleName(tr("Active filters and tags"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The strip shows the window behind it, like the rest of the bar.
    viewport()->setAutoFillBackground(false);
    strip_->setAutoFillBackground(false);
    chips_ = new QHBoxLayout(strip_);
    chips_->setContentsMargins(0, 1, 0, 1);
    chips_->setSpacing(6);
    chips_->addStretch(1);
    setWidget(strip_);
    // Wheel events arrive at the viewport rather than at the scroll area, so the filter has to sit
    // there.
    viewport()->installEventFilter(this);
    // A temporary chip gives the height, so the row is equally tall with or without chips. The 2
    // added are the strip's margins of 1 above and below.
    chipHeight_ = Chip(QStringLiteral("M"), QString(), false, false).sizeHint().height();
    setFixedHeight(chipHeight_ + 2);

    connect(&model_, &AppModel::filterChanged, this, &ChipRow::rebuild);
    connect(&model_, &AppModel::topTagsChanged, this, &ChipRow::rebuild);
    rebuild();
}

// Bounds of 64 and 128 give "64–128 kbps", 64 alone "64+ kbps" and 128 alone "up to 128 kbps".
QString ChipRow::bitrateRangeLabel(const StationFilter& filter) {
    const auto& min = filter.minBitrate;
    const auto& max = filter.maxBitrate;
    if (min && max) return translated("%1–%2 kbps").arg(*min).arg(*max);
    if (min) return translated("%1+ kbps").arg(*min);
    if (max) return translated("up to %1 kbps").arg(*max);
    return {};
}

// The order of the entries is the order on screen. An entry's value carries what activate() needs
// to take away just that text; criteria that stand for a whole field leave it empty.
std::vector<ChipRow::Spec> ChipRow::specs(const StationFilter& filter, const std::vector<TopTag>& topTags,
                                          const std::vector<MoodBoard>& boards) {
    std::vector<Spec> out;
    if (!filter.anyTags.empty()) {
        // The any-tags share one chip. If they are the same texts as a board's tags, the chip
        // takes the board's title and symbol; otherwise the tags themselves are joined, so jazz
        // and blues read "blues / jazz".
        const auto board = std::find_if(boards.begin(), boards.end(), [&](const MoodBoard& b) {
            return sameTexts(TextSet(b.tags.begin(), b.tags.end()), filter.anyTags);
        });
        if (board != boards.end()) {
            out.push_back(criterionChip(Criterion::anyTags, {}, QString::fromStdString(board->title),
                                        QString::fromStdString(board->symbol)));
        } else {
            QStringList tags;
            for (const std::string& t : ascending(filter.anyTags)) tags << QString::fromStdString(t);
            out.push_back(criterionChip(Criterion::anyTags, {}, tags.join(QStringLiteral(" / ")),
                                        QStringLiteral("square.grid.2x2")));
        }
    }
    for (const std::string& code : ascending(filter.countries)) {
        const QString c = QString::fromStdString(code);
        out.push_back(criterionChip(Criterion::country, code, flagEmoji(c) + u' ' + countryName(c, QString()),
                                    QString()));
    }
    for (const std::string& language : ascending(filter.languages))
        out.push_back(criterionChip(Criterion::language, language,
                                    capitalizeWords(QString::fromStdString(language)),
                                    QStringLiteral("character.bubble")));
    if (filter.minBitrate || filter.maxBitrate)
        out.push_back(
            criterionChip(Criterion::bitrate, {}, bitrateRangeLabel(filter), QStringLiteral("waveform")));
    for (const std::string& codec : ascending(filter.codecs))
        out.push_back(criterionChip(Criterion::codec, codec, QString::fromStdString(codec), QString()));
    if (filter.httpsOnly)
        out.push_back(
            criterionChip(Criterion::httpsOnly, {}, translated("HTTPS"), QStringLiteral("lock.fill")));
    if (filter.hlsOnly) out.push_back(criterionChip(Criterion::hlsOnly, {}, translated("HLS"), QString()));
    if (filter.popularNow)
        out.push_back(criterionChip(Criterion::popularNow, {}, translated("Popular now"),
                                    QStringLiteral("flame.fill")));
    // This one works the other way round: the chip appears while workingOnly is off, and
    // activate() switches it back on.
    if (!filter.workingOnly)
        out.push_back(criterionChip(Criterion::includingBroken, {}, translated("Including broken"),
                                    QStringLiteral("exclamationmark.triangle")));
    // A default Spec is the divider, as its criterion starts with that value.
    if (filter.activeCount() > 0) out.push_back(Spec{});
    for (const std::string& tag : ascending(filter.tags))
        out.push_back(criterionChip(Criterion::tag, tag, QString::fromStdString(tag), QStringLiteral("tag")));
    // The limit applies before required tags are skipped, and those are not made up for: with 24
    // top tags of which 2 are required, 22 suggestions follow.
    const size_t suggestions = std::min<size_t>(topTags.size(), maxSuggestions);
    for (size_t i = 0; i < suggestions; ++i) {
        const std::string& tag = topTags[i].tag;
        if (filter.tags.count(tag)) continue;
        out.push_back({Criterion::suggestion, tag, QString::fromStdString(tag), QString(), false, false});
    }
    return out;
}

void ChipRow::activate(AppModel& model, const Spec& spec) {
    // Copies the model's filter as it is at the moment of the click, changes the copy and sets it
    // whole, so the other criteria stay as they are even if they changed after the chip was made.
    const auto write = [&model](auto change) {
        StationFilter f = model.filter();
        change(f);
        model.setFilter(std::move(f));
    };
    switch (spec.criterion) {
        case Criterion::anyTags:
            write([](StationFilter& f) { f.anyTags.clear(); });
            break;
        case Criterion::country:
            write([&](StationFilter& f) { f.countries.erase(spec.value); });
            break;
        case Criterion::language:
            write([&](StationFilter& f) { f.languages.erase(spec.value); });
            break;
        case Criterion::bitrate:
            write([](StationFilter& f) { f.minBitrate.reset(); });
            write([](StationFilter& f) { f.maxBitrate.reset(); });
            break;
        case Criterion::codec:
            write([&](StationFilter& f) { f.codecs.erase(spec.value); });
            break;
        case Criterion::httpsOnly:
            write([](StationFilter& f) { f.httpsOnly = false; });
            break;
        case Criterion::hlsOnly:
            write([](StationFilter& f) { f.hlsOnly = false; });
            break;
        case Criterion::popularNow:
            write([](StationFilter& f) { f.popularNow = false; });
            break;
        case Criterion::includingBroken:
            write([](StationFilter& f) { f.workingOnly = true; });
            break;
        case Criterion::tag:
        // Tag chips come from filter.tags and suggestions only from tags outside it, so one toggle
        // serves to remove the first kind and add the second.
        case Criterion::suggestion:
            model.toggleTag(spec.value);
            break;
        case Criterion::divider:
            break;
    }
}

void ChipRow::rebuild() {
    std::vector<Spec> next = specs(model_.filter(), model_.topTags(), boards_);
    // Typing changes only the search text, which has no chip: the row stays as it is.
    if (next == specs_) return;
    specs_ = std::move(next);
    // The chip that was clicked may be the one being replaced; it goes once its click is over.
    while (chips_->count() > 1) {
        // takeAt() hands over the layout item but leaves its widget alive, so each is disposed of
        // separately. Hiding keeps the old chip from view until the event loop deletes it. The
        // last item, the stretch, stays behind and keeps the chips to the left.
        QLayoutItem* item = chips_->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    int at = 0;
    for (const Spec& spec : specs_) {
        QWidget* w;
        if (spec.criterion == Criterion::divider) {
            auto* line = new QFrame(strip_);
            line->setObjectName(QStringLiteral("chipDivider"));
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Plain);
            line->setFixedHeight(dividerHeight);
            line->setForegroundRole(QPalette::Mid);
            w = line;
        } else {
            // The callback keeps its own copy of the spec, because specs_ is replaced when the
            // click's change of the filter comes back to rebuild().
            w = new Chip(
                spec.title, spec.symbol, spec.selected, spec.removable,
                [this, spec] { activate(model_, spec); }, strip_);
            // Chips keep their whole titles; the row scrolls instead.
            w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        }
        chips_->insertWidget(at++, w, 0, Qt::AlignVCenter);
    }
    updateGeometry();
    // Reached only when the list changed. The filter bar uses it to show or hide the row, which
    // may have become empty or stopped being so.
    emit rebuilt();
}

QSize ChipRow::sizeHint() const {
    return {QScrollArea::sizeHint().width(), chipHeight_ + 2};
}

// A minimum width of 0 lets the window become narrower than the chips need.
QSize ChipRow::minimumSizeHint() const {
    return {0, chipHeight_ + 2};
}

bool ChipRow::eventFilter(QObject* watched, QEvent* event) {
    // A mouse wheel scrolls the single line sideways.
    if (watched == viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // Devices that report pixels are followed exactly. Otherwise the angle, in eighths of a
        // degree, is halved: a usual wheel notch of 120 moves the row by 60 pixels.
        const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 2 : wheel->pixelDelta();
        const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        // A positive step lowers the value and moves towards the first chips; the scroll bar
        // itself stops at either end of its range.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step);
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace tolvane
