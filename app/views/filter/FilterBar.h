#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/Section.h"
#include "kit/query/StationFilter.h"
#include "kit/query/StationSort.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace tolvane {

class AppModel;
class ChipRow;
class FilterPanel;

// The strip above the station table: the search field in every list section and, in the sections
// whose list comes from the station query, the sort menu, the Filters button with its popup, the
// collection button and the chip row. It keeps only the field's focus and whether the popup shows;
// everything else it reads from and writes to the model.
class FilterBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int badgeOffset = 8;

    explicit FilterBar(AppModel& model, QWidget* parent = nullptr);
    ~FilterBar() override;

    // The rules that decide what the bar shows.
    static QString placeholder(const Section& section);
    static bool effectiveAscending(StationSort sort, std::optional<bool> ascending);
    // Names the direction the item switches to.
    static QString directionItemTitle(StationSort sort, std::optional<bool> ascending);
    static bool saveEnabled(const StationFilter& filter);

    bool searchFocused() const;
    bool showFilters() const { return showFilters_; }
    void setShowFilters(bool show);
    // The open popup's panel; none while it is closed.
    FilterPanel* filterPanel() const;
    QMenu* sortMenu() const { return sortMenu_; }
    ChipRow& chipRow() const { return *chipRow_; }

signals:
    // The down arrow left the field for the list below it.
    void listFocusRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void readSection();
    void readFilter();
    void readSort();
    void readCollection();
    void readChips();
    void placeBadge();
    void applyColours();
    void writeText(const QString& text);

    AppModel& model_;
    bool showFilters_ = false;
    std::optional<bool> shownModified_;
    QWidget* capsule_;
    QLabel* glass_;
    QLineEdit* field_;
    QToolButton* clear_;
    QToolButton* sortButton_;
    QMenu* sortMenu_;
    QActionGroup* sortGroup_;
    QAction* direction_;
    QToolButton* filtersButton_;
    QWidget* badge_;
    QToolButton* collectionButton_;
    ChipRow* chipRow_;
    QPointer<QWidget> popup_;
    QPointer<FilterPanel> panel_;
};

}  // namespace tolvane
