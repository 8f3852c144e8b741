#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tolvane {

class AppModel;
class StationFilter;

// What a list section shows when it has no stations: a symbol, a title and, by section, a hint or
// the buttons that widen the search.
class EmptyList : public QWidget {
    Q_OBJECT

public:
    explicit EmptyList(AppModel& model, QWidget* parent = nullptr);

    // The filter that keeps only `filter`'s search text.
    static StationFilter clearedFilter(const StationFilter& filter);

    // Re-reads the section, the filter and the directory search.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    AppModel& model_;
    QLabel* symbol_;
    QLabel* title_;
    QLabel* detail_;
    QPushButton* clearFilters_;
    QPushButton* searchDirectory_;
};

}  // namespace tolvane
