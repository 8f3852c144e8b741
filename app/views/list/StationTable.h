#pragma once

#include <QPointer>
#include <QTableView>

#include <array>
#include <span>
#include <string>
#include <vector>

class QMenu;

namespace tolvane {

class AppModel;
class LogoCache;
class StationTableModel;

// The sortable, multi-selection table of the model's `results`. Its header sets the model's sort,
// its selection is the model's `selection`, Return and double-click play, a right click opens the
// station menu, and rows drag out as station identifiers.
class StationTable : public QTableView {
    Q_OBJECT

public:
    static constexpr int rowHeight = 36;
    static constexpr int iconSide = 24;
    static constexpr int favoriteWidth = 28;
    struct Width {
        int minimum;
        int ideal;
    };
    // By column, in order; the heart's column is fixed.
    static const Width columnWidths[6];

    StationTable(AppModel& model, LogoCache* logos, QWidget* parent = nullptr);
    ~StationTable() override;

    StationTableModel& rows() { return *rows_; }
    // The identifiers a click on `row` acts on: the whole selection when the row is in it, else the
    // row alone; in the order the table shows them. Empty for no row.
    std::vector<std::string> actedOnIDs(int row) const;
    // The menu for a right click at `pos` in the viewport; null over empty space. The caller owns it.
    QMenu* contextMenuAt(const QPoint& pos);
    // What a click on a sortable header does to the model's sort.
    void applyHeaderSort(int column, Qt::SortOrder order);
    // The columns' widths shared out over `available` pixels, from their ideal widths.
    static std::vector<int> fittedWidths(int available);
    static std::vector<int> fittedWidths(int available, std::span<const Width, 6> columns);
    // The columns' widths in the header's font: none narrower than its title.
    std::array<Width, 6> columnsForFont() const;
    // Takes the keyboard, on the first selected row the table shows.
    void focusSelection();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void showSortIndicator();
    void selectFromModel();
    void afterReset();
    void fitColumns();
    void playRow(int row);

    AppModel& model_;
    QPointer<LogoCache> logos_;
    StationTableModel* rows_;
    bool syncing_ = false;
    bool fitting_ = false;
    bool userSized_ = false;
};

}  // namespace tolvane
