#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <string>
#include <string_view>
#include <vector>

#include "kit/library/Library.h"

namespace tolvane {

// The song history as the history screen lists it: the plays that match the search, in runs of
// one local day, each run under a header row. The folded texts and the days are worked out once
// per change of the history; a new search only filters and groups again.
class HistoryList : public QAbstractListModel {
    Q_OBJECT

public:
    enum class RowKind { header, play };
    Q_ENUM(RowKind)
    enum Role {
        RowKindRole = Qt::UserRole + 1,
        TimeTextRole,  // play: the time heard, in the locale's short time style
        SubtitleRole,  // play: "artist · station", or the station alone
        SongTextRole,  // play: Song.display, what the copy button copies
        FirstInGroupRole,
        LastInGroupRole,
    };

    // One run of plays of the same day; `plays` index the history.
    struct DayGroup {
        QDate day;
        std::vector<int> plays;

        friend bool operator==(const DayGroup&, const DayGroup&) = default;
    };

    // What a play is searched by: the fold of "Song.display stationName".
    static std::string haystack(const SongPlay& play);
    // The indices of the plays whose haystack holds every token of `query`, in order; all of them
    // when the query has no tokens.
    static std::vector<int> filterPlays(const std::vector<std::string>& haystacks, std::string_view query);
    // The calendar day in `zone` of each time.
    static std::vector<QDate> days(const std::vector<SongPlay>& plays, const QTimeZone& zone);
    // Runs of equal day over `kept`, neither merged nor sorted.
    static std::vector<DayGroup> dayGroups(const std::vector<QDate>& days, const std::vector<int>& kept);
    // The second line of a row.
    static QString subtitle(const SongPlay& play);

    // `zone` decides the days; the system's time zone in the program.
    explicit HistoryList(QTimeZone zone = QTimeZone::systemTimeZone(), QLocale locale = QLocale(),
                         QObject* parent = nullptr);

    // Takes the history; works everything out again only when it differs from the one held.
    void setHistory(const std::vector<SongPlay>& history);
    void setQuery(const QString& query);
    const std::vector<SongPlay>& history() const { return plays_; }
    const std::vector<DayGroup>& groups() const { return groups_; }
    // The plays the search keeps.
    int keptCount() const { return keptCount_; }
    // The play of a play row, else null.
    const SongPlay* playAt(const QModelIndex& index) const;
    // The row of the play with this id, or an invalid index when the search leaves it out.
    QModelIndex indexOfPlay(const Uuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        RowKind kind;
        int group;
        int play;  // play rows: the index into the history
        bool first = false;
        bool last = false;
    };
    void regroup();

    QTimeZone zone_;
    QLocale locale_;
    std::vector<SongPlay> plays_;
    std::vector<std::string> haystacks_;
    std::vector<QDate> days_;
    std::string query_;
    std::vector<DayGroup> groups_;
    std::vector<Row> rows_;
    int keptCount_ = 0;
};

}  // namespace tolvane
