#pragma once

#include <QLocale>
#include <QRect>
#include <QStyledItemDelegate>

namespace tolvane {

class AppModel;

// Draws the rows of the history list: day headers, and per play the time, the title over
// "artist · station", the Apple Music link and the copy button. Rows have one fixed height, so
// a list of thousands lays out at once; the buttons are drawn and hit-tested here.
class HistoryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int insetMargin = 12;  // between the list's edge and a day's card
    static constexpr int padding = 12;      // inside the card
    static constexpr int spacing = 12;
    static constexpr int minimumTimeWidth = 70;
    static constexpr int copySide = 24;

    // Where the parts of a play row go inside the row's rectangle.
    struct Parts {
        QRect card;
        QRect time;
        QRect text;
        QRect music;
        QRect copy;
    };

    // "Open on Apple Music" only when matching is on and the program is online.
    static QString musicLabel(bool matching, bool offline);
    static int rowHeight();
    // The width the time takes: enough for the widest time of day in the font and locale.
    static int timeWidth(const QLocale& locale = QLocale());
    static Parts layout(const QRect& row, const QString& musicLabel);
    // The row's two buttons, as drawn in every row and by the keyboard's buttons on the current one.
    static void paintMusicLink(QPainter* painter, const QRect& rect, const QString& label,
                               const QPalette& palette);
    static void paintCopyButton(QPainter* painter, const QRect& rect, const QPalette& palette);

    explicit HistoryRowDelegate(AppModel& model, QObject* parent = nullptr);

    QString musicLabel() const;
    // The row whose buttons are real widgets over it, which draw them instead; -1 for none.
    void setButtonsRow(int row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void musicClicked(const QModelIndex& index);
    void copyClicked(const QModelIndex& index);

private:
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintPlay(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    AppModel& model_;
    int buttonsRow_ = -1;
};

}  // namespace tolvane
