#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace tolvane {

class AppModel;
class BusyIndicator;
class Section;

// A button that reads like a link: text in the link colour, underlined while the pointer is on it.
class LinkButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit LinkButton(QWidget* parent = nullptr);
    // Secondary: the text's colour is the secondary style rather than the link colour.
    void setSecondary(bool secondary);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool secondary_ = false;
    bool hovered_ = false;
};

// The line under the station list: the count, the search of the whole directory, the refresh
// under way and the directory's credit.
class ListFooter : public QWidget {
    Q_OBJECT

public:
    explicit ListFooter(AppModel& model, QWidget* parent = nullptr);

    void refresh();

private:
    AppModel& model_;
    QLabel* count_;
    BusyIndicator* directorySpinner_;
    QLabel* directoryIncluded_;
    LinkButton* directoryLink_;
    BusyIndicator* refreshSpinner_;
    QLabel* refreshing_;
    LinkButton* credit_;
};

}  // namespace tolvane
