#pragma once

#include <QWidget>

class QStackedWidget;
class QVBoxLayout;

namespace tolvane {

class AppModel;
class EmptyList;
class ListFooter;
class LogoCache;
class StationTable;

// The screen of every section that lists stations: the filter bar's place, the table or, with no
// stations, the section's empty state, and the footer. The same screen serves every list section.
class StationListView : public QWidget {
    Q_OBJECT

public:
    StationListView(AppModel& model, LogoCache* logos, QWidget* parent = nullptr);

    // Puts `bar` above the list, in place of any bar there before (which is deleted).
    void setFilterBar(QWidget* bar);
    QWidget* filterBar() const { return filterBar_; }

    StationTable& table() { return *table_; }
    EmptyList& emptyList() { return *empty_; }
    ListFooter& footer() { return *footer_; }
    // The table, or the empty state when there are no stations.
    QWidget* shownContent() const;
    // The keyboard goes to the table, on its selected row, when the table shows.
    void focusList();

private:
    void showContent();

    AppModel& model_;
    QWidget* filterBarSlot_;
    QVBoxLayout* filterBarLayout_;
    QWidget* filterBar_ = nullptr;
    QStackedWidget* content_;
    EmptyList* empty_;
    StationTable* table_;
    ListFooter* footer_;
};

}  // namespace tolvane
