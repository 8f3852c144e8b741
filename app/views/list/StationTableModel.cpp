/*
 * Presents AppModel's results as table rows and prepares each row's texts and marks the first time
 * data() needs them. Prepared names, tags and formats lie one after another in a single UTF-8
 * buffer, while counts and country texts are shared between rows through indexes. New results
 * reset everything through reload; changes to the library, the filter or the player only refresh
 * marks and announce the cells. Stations themselves are not copied: they are read from the results
 * through stationAt, which checks the row first. Static helpers translate between the header's
 * columns and the model's sort.
 */
#include "app/views/list/StationTableModel.h"

#include <QMimeData>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "app/AppModel.h"
#include "app/views/list/StationDrag.h"
#include "app/views/toolkit/Countries.h"
#include "app/views/toolkit/Counts.h"
#include "app/views/toolkit/Style.h"

namespace tolvane {

namespace {

// Owned copies: the library they come from can be replaced before the table hears of it.
using FavoriteIDs = std::unordered_set<std::string>;

// A set makes the favourite test for each prepared row one lookup instead of a walk through the
// library's list.
FavoriteIDs favoriteIDs(const Library& library) {
    FavoriteIDs ids;
    ids.reserve(library.favorites.size());
    for (const auto& favorite : library.favorites) ids.insert(favorite.station.id);
    return ids;
}

// A station can meet several conditions but shows one note, and the order of the tests decides
// which. One that is both removed and failing its check reads as removed. The filter's note is
// given only to favourites.
StationTableModel::Note note(const Station& station, const AppModel& model, const FavoriteIDs& favorites) {
    using Note = StationTableModel::Note;
    const Library& library = model.library();
    if (library.removed.contains(station.id)) return Note::removed;
    if (library.hidden.contains(station.id)) return Note::hidden;
    if (model.hideExplicit() && station.isExplicit() && favorites.contains(station.id))
        return Note::hiddenByFilter;
    if (!station.lastCheckOK) return Note::checkFailed;
    return Note::none;
}

// True only when the player has a station, so findPlayingRow may dereference it after this check.
bool isPlaying(const Player& player) {
    return player.station() && player.state().playingOrConnecting();
}

// The smallest 64-bit value has no positive counterpart and negating it would overflow, so it
// becomes the largest one. Other values behave as expected: -5 gives 5.
qint64 magnitude(qint64 n) {
    if (n >= 0) return n;
    return n == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -n;
}

}  // namespace

StationTableModel::StationTableModel(AppModel& model, QObject* parent)
    : QAbstractTableModel(parent), model_(model) {
    // Only new results reset the table. The other signals leave the rows in place, and with them
    // the view's selection and scroll position.
    connect(&model_, &AppModel::resultsChanged, this, &StationTableModel::reload);
    connect(&model_, &AppModel::libraryChanged, this, &StationTableModel::refreshMarks);
    connect(&model_, &AppModel::hideExplicitChanged, this, &StationTableModel::refreshMarks);
    connect(&model_.player(), &Player::stationChanged, this, &StationTableModel::refreshPlaying);
    connect(&model_.player(), &Player::stateChanged, this, &StationTableModel::refreshPlaying);
    // The signals report later changes only, so the results already there are loaded now.
    reload();
}

void StationTableModel::reload() {
    // Everything that depends on the rows changes between begin and end. Views drop their indexes
    // at the reset and ask again afterwards, when the new state is complete.
    beginResetModel();
    const StationList& stations = model_.results();
    // Qt counts rows in int, so a longer list is cut at the largest int.
    rows_ = static_cast<int>(std::min<size_t>(stations.size(), std::numeric_limits<int>::max()));
    // A row is prepared when it is first asked for: a reset over the whole catalog costs no more
    // than the rows on screen.
    cache_.assign(static_cast<size_t>(rows_), Row{});
    // The rows that pointed into this buffer were replaced just above, so it can be emptied.
    // Shrinking asks for the memory back after a long list has been scrolled through.
    texts_.clear();
    texts_.shrink_to_fit();
    // The shared count texts survive a reset so that they can be reused, up to this bound. They
    // may be dropped only here, where no prepared row holds an index into them, and both
    // containers go together because a new index is the list's size.
    if (countIndexes_.size() > 200'000) {
        counts_.clear();
        countIndexes_.clear();
    }
    favorites_ = favoriteIDs(model_.library());
    // Needs the new rows_, which limits the search.
    playingRow_ = findPlayingRow();
    endResetModel();
}

// Fills a row on first use even though the method is const. The caller must have checked i against
// both rows_ and the results, as data() does through stationAt. The cache keeps its size between
// resets, so the returned reference holds until the next one.
const StationTableModel::Row& StationTableModel::row(int i) const {
    Row& row = cache_[static_cast<size_t>(i)];
    if (row.prepared) return row;
    const Station& s = model_.results()[static_cast<size_t>(i)];
    const auto append = [this](Row& row, Part part, std::string_view text) {
        // Lengths are stored in 16 bits, so a text longer than 65535 bytes is cut to fit.
        const size_t length = std::min<size_t>(text.size(), std::numeric_limits<uint16_t>::max());
        texts_.append(text.substr(0, length));
        row.length[part] = static_cast<uint16_t>(length);
    };
    // Only the start of the row's first text is stored. The parts must be appended in the order of
    // Part, since text() finds a later one by adding up the lengths before it.
    row.text = static_cast<uint32_t>(texts_.size());
    append(row, namePart, s.name);
    const size_t tagsStart = texts_.size();
    // At most four tags are joined; a station without tags gets a part of length 0.
    const size_t shown = std::min<size_t>(s.tags.size(), 4);
    for (size_t t = 0; t < shown; ++t) {
        if (t > 0) texts_ += ", ";
        texts_ += s.tags[t];
    }
    row.length[tagsPart] = static_cast<uint16_t>(std::min<size_t>(texts_.size() - tagsStart, 0xffff));
    // If the joined tags were cut to fit the 16-bit length, the rest is removed from the buffer
    // too. Otherwise the format would not start where text() looks for it.
    texts_.resize(tagsStart + row.length[tagsPart]);
    append(row, formatPart, s.detailLine());
    row.country = countryIndex(s);
    row.plays = countIndex(s.clickCount);
    // The size of the change without its sign; the sign is read from the station through
    // TrendRole.
    row.trend = countIndex(magnitude(s.clickTrend));
    row.note = note(s, model_, favorites_);
    row.favorite = favorites_.contains(s.id);
    // Set last, so a row counts as prepared only when all its fields are filled.
    row.prepared = true;
    return row;
}

void StationTableModel::refreshMarks() {
    // Refreshed even for an empty table and before the loop: rows prepared later read this set as
    // well.
    favorites_ = favoriteIDs(model_.library());
    // With no rows the last index below would be for row -1.
    if (rows_ == 0) return;
    const StationList& stations = model_.results();
    // Should the results already be shorter than the table, only rows that exist in both are
    // touched.
    const int rows = std::min<int>(rows_, static_cast<int>(stations.size()));
    for (int i = 0; i < rows; ++i) {
        Row& row = cache_[static_cast<size_t>(i)];
        // Rows not asked for yet are skipped; they get their marks from the new set when they are
        // prepared.
        if (!row.prepared) continue;
        const Station& s = stations[static_cast<size_t>(i)];
        row.note = note(s, model_, favorites_);
        row.favorite = favorites_.contains(s.id);
    }
    emit dataChanged(index(0, nameColumn), index(rows_ - 1, favoriteColumn));
}

// Walks the results and returns the first row with the player's station, or -1 when nothing is
// playing or connecting or the station is not listed.
int StationTableModel::findPlayingRow() const {
    if (!isPlaying(model_.player())) return -1;
    const std::string& id = model_.player().station()->id;
    const StationList& stations = model_.results();
    const int rows = std::min<int>(rows_, static_cast<int>(stations.size()));
    for (int i = 0; i < rows; ++i)
        if (stations[static_cast<size_t>(i)].id == id) return i;
    return -1;
}

void StationTableModel::refreshPlaying() {
    const int old = playingRow_;
    playingRow_ = findPlayingRow();
    // State changes that leave the same row playing cause no repaint. When playback moves from row
    // 3 to row 8, row 3 is announced to lose its speaker and row 8 to gain one; -1 on either side
    // is skipped.
    if (old == playingRow_) return;
    if (old >= 0) emit dataChanged(index(old, nameColumn), index(old, nameColumn));
    if (playingRow_ >= 0) emit dataChanged(index(playingRow_, nameColumn), index(playingRow_, nameColumn));
}

// Returns the place of the number's text in counts_, adding it the first time. Plays and trends
// share the list, so a number that occurs in a thousand rows is formatted and stored once.
uint32_t StationTableModel::countIndex(qint64 n) const {
    auto found = countIndexes_.constFind(n);
    if (found != countIndexes_.cend()) return *found;
    const auto at = static_cast<uint32_t>(counts_.size());
    counts_.append(compactCount(n));
    countIndexes_.insert(n, at);
    return at;
}

uint16_t StationTableModel::countryIndex(const Station& station) const {
    // The key is built in a member string, so its memory is reused from row to row. The separator
    // keeps code and name apart: without it, \"A\" with \"BC\" and \"AB\" with \"C\" would give
    // the same key.
    countryKey_.assign(station.countryCode);
    countryKey_ += '\x1f';
    countryKey_ += station.country;
    const auto found = countryIndexes_.find(countryKey_);
    if (found != countryIndexes_.end()) return found->second;
    // More distinct countries than a list can hold share the last entry's text: never seen in practice.
    if (countries_.size() >= 0xffff) return 0xffff - 1;
    const auto at = static_cast<uint16_t>(countries_.size());
    countries_.append(countryCellText(station));
    countryIndexes_.emplace(countryKey_, at);
    return at;
}

// With a start of 100 and lengths 7, 12 and 8, the name begins at 100, the tags at 107 and the
// format at 119. Stored as UTF-8, the text becomes a QString only when it is asked for.
QString StationTableModel::text(const Row& row, Part part) const {
    size_t start = row.text;
    for (int p = 0; p < part; ++p) start += row.length[p];
    return QString::fromUtf8(texts_.data() + start, row.length[part]);
}

int StationTableModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so only the invalid root index has rows.
    return parent.isValid() ? 0 : rows_;
}

int StationTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnTotal;
}

// Null for a row outside the table or beyond the current results. The pointer leads into the
// results and must not be kept past a change of them.
const Station* StationTableModel::stationAt(int row) const {
    const StationList& stations = model_.results();
    if (row < 0 || row >= rows_ || static_cast<size_t>(row) >= stations.size()) return nullptr;
    return &stations[static_cast<size_t>(row)];
}

QVariant StationTableModel::data(const QModelIndex& index, int role) const {
    const Station* station = index.isValid() ? stationAt(index.row()) : nullptr;
    if (!station) return {};
    // Safe after stationAt has accepted the row; this is where a row is prepared when the view
    // first shows it.
    const Row& row = this->row(index.row());
    const int column = index.column();
    // These roles describe the whole row and give the same answer in each column, which lets a
    // delegate ask with whatever index it is painting.
    switch (role) {
        case StationIdRole:
            return QString::fromStdString(station->id);
        case IsPlayingRole:
            return index.row() == playingRow_;
        case NoteRole:
            return static_cast<int>(row.note);
        case IsFavoriteRole:
            return row.favorite;
        case TrendRole:
            return static_cast<qint64>(station->clickTrend);
        default:
            break;
    }
    switch (column) {
        case nameColumn:
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return text(row, namePart);
            if (role == Qt::AccessibleDescriptionRole)
                return index.row() == playingRow_ ? tr("Playing") : QString();
            if (role == Qt::ToolTipRole && row.note == Note::hiddenByFilter)
                return tr("Settings › General › Hide explicit stations. It stays in your favorites.")
                    .toHtmlEscaped();
            break;
        case countryColumn:
            if (role == Qt::DisplayRole) return countries_.value(row.country);
            break;
        case tagsColumn:
            if (role == Qt::DisplayRole) return text(row, tagsPart);
            break;
        case formatColumn:
            if (role == Qt::DisplayRole) return text(row, formatPart);
            break;
        case playsColumn:
            if (role == Qt::DisplayRole) return counts_[static_cast<qsizetype>(row.plays)];
            break;
        case trendColumn:
            // Zero shows a dash rather than the stored text for 0. This must stay in step with
            // trendText.
            if (role == Qt::DisplayRole)
                return station->clickTrend == 0 ? QStringLiteral("–")
                                                : counts_[static_cast<qsizetype>(row.trend)];
            if (role == Qt::AccessibleTextRole) return trendAccessibleLabel(station->clickTrend);
            break;
        case favoriteColumn:
            if (role == Qt::AccessibleTextRole)
                return row.favorite ? tr("Remove from Favorites") : tr("Add to Favorites");
            break;
        default:
            break;
    }
    // The comparison relies on the order of the columns: it covers country through plays and
    // leaves out name, trend and the heart.
    if (role == Qt::ForegroundRole && column >= countryColumn && column <= playsColumn)
        return Style::fg(Style::Level::secondary);
    return {};
}

QVariant StationTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
            case nameColumn:
                return tr("Station");
            case countryColumn:
                return tr("Country");
            case tagsColumn:
                return tr("Tags");
            case formatColumn:
                return tr("Format");
            case playsColumn:
                return tr("Plays");
            case trendColumn:
                return tr("Trend");
            default:
                // The heart's column has no visible title; its name for screen readers comes from
                // the accessible text role below.
                return QString();
        }
    }
    // The first click on a header proposes names A to Z and the numbers largest first.
    if (role == Qt::InitialSortOrderRole)
        return section == nameColumn ? Qt::AscendingOrder : Qt::DescendingOrder;
    if (role == Qt::AccessibleTextRole && section == favoriteColumn) return tr("Favorite");
    return {};
}

Qt::ItemFlags StationTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList StationTableModel::mimeTypes() const {
    return {StationDrag::mimeType, QStringLiteral("text/plain")};
}

// Rows may come unsorted and repeated: {5, 2, 5} gives the identifiers of rows 2 and 5, in that
// order. Rows without a station are skipped, so the result can be shorter than the input or empty.
std::vector<std::string> StationTableModel::idsOfRows(std::vector<int> rows) const {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<std::string> ids;
    for (const int row : rows)
        if (const Station* s = stationAt(row)) ids.push_back(s->id);
    return ids;
}

QMimeData* StationTableModel::mimeData(const QModelIndexList& indexes) const {
    std::vector<int> rows;
    // A selected row arrives as one index per cell; idsOfRows reduces these to one identifier per
    // row.
    for (const QModelIndex& index : indexes) rows.push_back(index.row());
    const std::vector<std::string> ids = idsOfRows(std::move(rows));
    // Without data the view starts no drag. Otherwise the new object belongs to the caller.
    if (ids.empty()) return nullptr;
    auto* data = new QMimeData;
    StationDrag::encode(*data, ids);
    return data;
}

Qt::DropActions StationTableModel::supportedDragActions() const {
    // Never a move: a drop accepted as one would have the view remove the rows.
    return Qt::CopyAction;
}

// An estimate, not a measurement: containers are counted by capacity, QString characters at two
// bytes each, and hash entries with a fixed allowance.
std::size_t StationTableModel::cacheBytes() const {
    std::size_t bytes = cache_.capacity() * sizeof(Row) + texts_.capacity();
    for (const QStringList* list : {&counts_, &countries_})
        for (const QString& text : *list)
            bytes += sizeof(QString) + static_cast<std::size_t>(text.capacity()) * 2;
    bytes += static_cast<std::size_t>(countIndexes_.size()) * (sizeof(qint64) + sizeof(uint32_t) + 16);
    for (const auto& entry : countryIndexes_) bytes += entry.first.capacity() + 48;
    for (const std::string& id : favorites_) bytes += id.capacity() + 48;
    return bytes;
}

std::optional<std::pair<StationTableModel::Column, Qt::SortOrder>> StationTableModel::sortIndicatorFor(
    StationSort sort, std::optional<bool> ascending) {
    // With no direction chosen, names run upwards and the other sorts downwards, which matches the
    // first click that headerData proposes. Popularity without a direction therefore shows a
    // descending arrow on the plays column.
    const bool up = ascending.value_or(sort == StationSort::name);
    const Qt::SortOrder order = up ? Qt::AscendingOrder : Qt::DescendingOrder;
    switch (sort) {
        case StationSort::popularity:
            return std::pair{playsColumn, order};
        case StationSort::trending:
            return std::pair{trendColumn, order};
        case StationSort::bitrate:
            return std::pair{formatColumn, order};
        case StationSort::name:
            return std::pair{nameColumn, order};
        default:
            // A sort that belongs to no column; the table then shows no arrow.
            return std::nullopt;
    }
}

// The reverse of sortIndicatorFor. The two switches must pair the same columns and sorts, or a
// click on one header would put the arrow on another. Country, tags and the heart have no sort and
// give nothing.
std::optional<std::pair<StationSort, bool>> StationTableModel::sortFromHeader(int column,
                                                                              Qt::SortOrder order) {
    const bool up = order == Qt::AscendingOrder;
    switch (column) {
        case nameColumn:
            return std::pair{StationSort::name, up};
        case formatColumn:
            return std::pair{StationSort::bitrate, up};
        case trendColumn:
            return std::pair{StationSort::trending, up};
        case playsColumn:
            return std::pair{StationSort::popularity, up};
        default:
            return std::nullopt;
    }
}

// TextDelegate splits this text at its first space to find the flag, so the layout of flag, space
// and name must not change on one side alone.
QString StationTableModel::countryCellText(const Station& station) {
    const QString code = QString::fromStdString(station.countryCode);
    // The space stays when there is no flag, so such a cell begins with it.
    return flagEmoji(code) + u' ' + countryName(code, QString::fromStdString(station.country));
}

// Joins the first four tags just as row() does for the cached text; the two have to change
// together.
QString StationTableModel::tagsCellText(const Station& station) {
    QString text;
    const size_t shown = std::min<size_t>(station.tags.size(), 4);
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0) text += QStringLiteral(", ");
        text += QString::fromStdString(station.tags[i]);
    }
    return text;
}

QString StationTableModel::trendText(qint64 trend) {
    return trend == 0 ? QStringLiteral("–") : compactCount(magnitude(trend));
}

// The direction is put into words, so the number goes without its sign: -3 reads as down 3.
QString StationTableModel::trendAccessibleLabel(qint64 trend) {
    if (trend > 0) return tr("Up %1 plays today").arg(trend);
    if (trend < 0) return tr("Down %1 plays today").arg(magnitude(trend));
    return tr("No change");
}

QString StationTableModel::noteText(Note note) {
    switch (note) {
        case Note::removed:
            return tr("Removed from the directory");
        case Note::hidden:
            return tr("Hidden on this computer");
        case Note::hiddenByFilter:
            return tr("Hidden by the filter");
        case Note::checkFailed:
            return tr("Last check failed");
        // No note gives an empty string; NameDelegate leaves out the second line in that case and
        // does not ask for its text.
        case Note::none:
            break;
    }
    return {};
}

StationTableModel::Note StationTableModel::noteFor(const Station& station) const {
    // Collects the library's favourites anew on each call, so the answer is current, but the cost
    // grows with their number. Rows use the set kept in favorites_ instead.
    return note(station, model_, favoriteIDs(model_.library()));
}

}  // namespace tolvane
