#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QMessageBox;
class QPushButton;
class QStackedWidget;

namespace tolvane {

class AppModel;
class HistoryList;
class HistoryRowDelegate;

// The Song History section: a search box, "Export CSV" and "Clear…" over the heard songs grouped
// by day, or the empty state when no song is listed. Keeps only its search text and its
// confirmation dialog; made anew on each visit.
class HistoryScreen : public QWidget {
    Q_OBJECT

public:
    explicit HistoryScreen(AppModel& model, QWidget* parent = nullptr);

    HistoryList& list() { return *list_; }
    QListView& view() { return *view_; }
    HistoryRowDelegate& delegate() { return *delegate_; }
    // The clear-history confirmation while it is shown.
    QMessageBox* confirmation() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void readHistory();
    void showContent();
    void askToClear();
    void copySong(const QModelIndex& index);
    void openSong(const QModelIndex& index);
    void restyle();

    AppModel& model_;
    HistoryList* list_;
    HistoryRowDelegate* delegate_;
    QLabel* searchSymbol_;
    QLineEdit* search_;
    QPushButton* export_;
    QPushButton* clear_;
    QStackedWidget* content_;
    QListView* view_;
    QWidget* empty_;
    QLabel* emptySymbol_;
    QLabel* emptyDetail_;
    QPointer<QMessageBox> confirm_;
};

}  // namespace tolvane
