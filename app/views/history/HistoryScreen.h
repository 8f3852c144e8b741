#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "kit/base/Uuid.h"

class QAbstractButton;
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
    // The current row's Apple Music and copy buttons, which the keyboard reaches from the list.
    QAbstractButton& rowMusicButton() { return *rowMusic_; }
    QAbstractButton& rowCopyButton() { return *rowCopy_; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readHistory();
    void showContent();
    void askToClear();
    void copySong(const QModelIndex& index);
    void openSong(const QModelIndex& index);
    void restyle();
    // Puts the buttons over the current row while it is a play wholly in view; hides them otherwise.
    void placeRowButtons();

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
    QAbstractButton* rowMusic_;
    QAbstractButton* rowCopy_;
    // The current play across a change of the list, which resets it.
    std::optional<Uuid> currentPlay_;
};

}  // namespace tolvane
