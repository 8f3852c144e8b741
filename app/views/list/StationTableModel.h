#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/query/StationSort.h"
#include "kit/station/Station.h"

namespace tolvane {

class AppModel;

// The rows of the station table: exactly the model's `results`, in its order, read in place. The
// cell texts are made once per reset into one shared buffer, so painting only reads them.
class StationTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        nameColumn,
        countryColumn,
        tagsColumn,
        formatColumn,
        playsColumn,
        trendColumn,
        favoriteColumn,
        columnTotal
    };
    enum Role {
        StationIdRole = Qt::UserRole + 1,
        IsPlayingRole,
        NoteRole,  // a Note
        IsFavoriteRole,
        TrendRole,  // the station's clickTrend
    };
    // The line under a station's name, by precedence.
    enum class Note : uint8_t { none, removed, hidden, hiddenByFilter, checkFailed };

    explicit StationTableModel(AppModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    // The row's station, or null outside the rows.
    const Station* stationAt(int row) const;
    // The row of the station the player plays or connects to, or -1.
    int playingRow() const { return playingRow_; }
    // The stations of `rows`, ids in row order without repeats.
    std::vector<std::string> idsOfRows(std::vector<int> rows) const;
    // What the cache holds beyond the model's own stations.
    std::size_t cacheBytes() const;

    // The cell rules, pure for tests.
    static std::optional<std::pair<Column, Qt::SortOrder>> sortIndicatorFor(StationSort sort,
                                                                            std::optional<bool> ascending);
    // The sort and direction a header click asks for; none for a column that does not sort.
    static std::optional<std::pair<StationSort, bool>> sortFromHeader(int column, Qt::SortOrder order);
    static QString countryCellText(const Station& station);
    static QString tagsCellText(const Station& station);
    static QString trendText(qint64 trend);
    static QString trendAccessibleLabel(qint64 trend);
    static QString noteText(Note note);
    Note noteFor(const Station& station) const;

private:
    // Texts in UTF-8, turned into QStrings only for the cells on screen.
    enum Part { namePart, tagsPart, formatPart, partCount };
    struct Row {
        uint32_t text = 0;  // the name, the tags and the format follow each other in texts_ from here
        uint16_t length[partCount] = {};
        uint16_t country = 0;  // into countries_
        uint32_t plays = 0;    // into counts_
        uint32_t trend = 0;
        Note note = Note::none;
        bool favorite = false;
        bool prepared = false;
    };

    void reload();
    void refreshMarks();
    void refreshPlaying();
    int findPlayingRow() const;
    // The row's cells, prepared at the first call since the last reset.
    const Row& row(int i) const;
    uint32_t countIndex(qint64 n) const;
    uint16_t countryIndex(const Station& station) const;
    QString text(const Row& row, Part part) const;

    AppModel& model_;
    int rows_ = 0;
    // Filled row by row as cells are asked for.
    mutable std::vector<Row> cache_;
    mutable std::string texts_;
    // Kept across resets: few distinct values, dear to format.
    mutable QStringList counts_;
    mutable QHash<qint64, uint32_t> countIndexes_;
    mutable QStringList countries_;
    mutable std::unordered_map<std::string, uint16_t> countryIndexes_;
    mutable std::string countryKey_;
    std::unordered_set<std::string> favorites_;  // the ids of the library's favorites
    int playingRow_ = -1;
};

}  // namespace tolvane
