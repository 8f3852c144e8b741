/*
 * Turns a list of song plays into the rows of a list model, with a header above each run of plays
 * from the same day. setHistory stores the plays and prepares a search text and a day for each,
 * and setQuery changes only the search. Both then call regroup, which filters, groups and lays out
 * the rows inside a model reset. Groups and rows refer to plays by their index in plays_, so all
 * of these have to be rebuilt together when the history changes.
 */
#include "app/views/history/HistoryList.h"

#include <QDateTime>

#include <chrono>

#include "app/views/toolkit/TimeOfDay.h"
#include "kit/base/Text.h"

namespace tolvane {

namespace {

// Qt reads the result as milliseconds since the Unix epoch, so Date's clock has to count from
// there too. Any part below a millisecond is dropped.
qint64 msecs(const Date& date) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// Folded once per play when the history is set, so a new query only has to search. The space keeps
// the song's last word and the station's first from running together.
std::string HistoryList::haystack(const SongPlay& play) {
    return Search::fold(play.song.display() + " " + play.stationName);
}

// Returns the indexes, in rising order, of the texts that contain every token somewhere, even
// inside a word. For "queen radio one" and "queen radio two", the tokens "queen" and "one" keep
// only index 0. With no tokens, everything is kept.
std::vector<int> HistoryList::filterPlays(const std::vector<std::string>& haystacks, std::string_view query) {
    const std::vector<std::string> tokens = Search::tokens(query);
    std::vector<int> kept;
    kept.reserve(haystacks.size());
    for (size_t i = 0; i < haystacks.size(); ++i) {
        bool keep = true;
        for (const std::string& token : tokens) {
            if (haystacks[i].find(token) == std::string::npos) {
                keep = false;
                break;
            }
        }
        if (keep) kept.push_back(int(i));
    }
    return kept;
}

std::vector<QDate> HistoryList::days(const std::vector<SongPlay>& plays, const QTimeZone& zone) {
    std::vector<QDate> out;
    out.reserve(plays.size());
    // Neighbours mostly share a day: the day's bounds answer them without another zone lookup.
    qint64 from = 0, to = 0;
    QDate day;
    for (const SongPlay& play : plays) {
        const qint64 t = msecs(play.heard);
        // The day covers from up to but not including to. The first play always gets a lookup,
        // because day starts out invalid.
        if (!day.isValid() || t < from || t >= to) {
            day = QDateTime::fromMSecsSinceEpoch(t, zone).date();
            // The end is the start of the next day, not 24 hours later, since a day with a clock
            // change is shorter or longer.
            const QDateTime start = day.startOfDay(zone), end = day.addDays(1).startOfDay(zone);
            if (start.isValid() && end.isValid()) {
                from = start.toMSecsSinceEpoch();
                to = end.toMSecsSinceEpoch();
            } else {
                // Without usable bounds the range is left empty, so the next play gets its own
                // lookup.
                from = to = t;
            }
        }
        out.push_back(day);
    }
    return out;
}

// Only neighbours are joined, so the plays must already be ordered by day. Days 10, 10, 9, 10 give
// three groups, the last one a second group for day 10.
std::vector<HistoryList::DayGroup> HistoryList::dayGroups(const std::vector<QDate>& days,
                                                          const std::vector<int>& kept) {
    std::vector<DayGroup> groups;
    for (const int i : kept) {
        const QDate& day = days[size_t(i)];
        if (groups.empty() || groups.back().day != day) groups.push_back({day, {}});
        groups.back().plays.push_back(i);
    }
    return groups;
}

QString HistoryList::subtitle(const SongPlay& play) {
    if (!play.song.artist) return qs(play.stationName);
    return qs(*play.song.artist) + QStringLiteral(" · ") + qs(play.stationName);
}

HistoryList::HistoryList(QTimeZone zone, QLocale locale, QObject* parent)
    : QAbstractListModel(parent), zone_(std::move(zone)), locale_(std::move(locale)) {}

// An equal history returns early, which spares the views a reset and the loss of their indexes.
// haystacks_ and days_ run parallel to plays_ and must both be filled before regroup reads them.
void HistoryList::setHistory(const std::vector<SongPlay>& history) {
    if (history == plays_) return;
    beginResetModel();
    plays_ = history;
    haystacks_.clear();
    haystacks_.reserve(plays_.size());
    for (const SongPlay& play : plays_) haystacks_.push_back(haystack(play));
    days_ = days(plays_, zone_);
    regroup();
    endResetModel();
}

void HistoryList::setQuery(const QString& query) {
    std::string q = query.toStdString();
    if (q == query_) return;
    beginResetModel();
    query_ = std::move(q);
    regroup();
    endResetModel();
}

// Call it only between beginResetModel and endResetModel, as it replaces the rows. If plays 0 and
// 1 share a day and play 4 has another, the rows are header, 0, 1, header, 4. Play 0 is first in
// its group, 1 is last, and 4 is both.
void HistoryList::regroup() {
    const std::vector<int> kept = filterPlays(haystacks_, query_);
    keptCount_ = int(kept.size());
    groups_ = dayGroups(days_, kept);
    rows_.clear();
    rows_.reserve(kept.size() + groups_.size());
    for (size_t g = 0; g < groups_.size(); ++g) {
        rows_.push_back({RowKind::header, int(g), -1});
        const auto& plays = groups_[g].plays;
        for (size_t k = 0; k < plays.size(); ++k)
            rows_.push_back({RowKind::play, int(g), plays[k], k == 0, k + 1 == plays.size()});
    }
}

// Gives null for a header or an index out of range. The pointer leads into plays_, so it must not
// be kept past the next setHistory that changes the history.
const SongPlay* HistoryList::playAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return nullptr;
    const Row& row = rows_[size_t(index.row())];
    return row.kind == RowKind::play ? &plays_[size_t(row.play)] : nullptr;
}

// Searches the rows rather than the plays, because headers and the query shift the positions. A
// play that the query hides gives an invalid index.
QModelIndex HistoryList::indexOfPlay(const Uuid& id) const {
    for (size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].kind == RowKind::play && plays_[size_t(rows_[r].play)].id == id) return index(int(r), 0);
    return {};
}

// The list is flat, so a valid parent has no children.
int HistoryList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant HistoryList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& row = rows_[size_t(index.row())];
    // Answered before the split below, because headers and plays both have a kind.
    if (role == RowKindRole) return QVariant::fromValue(row.kind);
    if (row.kind == RowKind::header) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return locale_.toString(groups_[size_t(row.group)].day, QLocale::LongFormat);
        return {};
    }
    // Headers have returned by now; their play index is -1 and must not reach this lookup.
    const SongPlay& play = plays_[size_t(row.play)];
    switch (role) {
        case Qt::DisplayRole:
            return qs(play.song.title);
        case TimeTextRole:
            // Uses the same zone as days, so the time shown belongs to the day in the header
            // above.
            return shortTime(QDateTime::fromMSecsSinceEpoch(msecs(play.heard), zone_).time(), locale_);
        case SubtitleRole:
            return subtitle(play);
        case SongTextRole:
            return qs(play.song.display());
        case FirstInGroupRole:
            return row.first;
        case LastInGroupRole:
            return row.last;
        case Qt::AccessibleTextRole:
            return data(index, TimeTextRole).toString() + QStringLiteral(", ") + qs(play.song.title) +
                   QStringLiteral(", ") + subtitle(play);
        default:
            return {};
    }
}

Qt::ItemFlags HistoryList::flags(const QModelIndex& index) const {
    // Nothing is selected in this list; its rows only carry buttons.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

}  // namespace tolvane
