#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace tolvane {

class AppModel;

// The strip under the section's screen that shows the model's notice; Dismiss clears it.
class NoticeBar : public QWidget {
    Q_OBJECT

public:
    explicit NoticeBar(AppModel& model, QWidget* parent = nullptr);

    // Re-reads the notice and the tint.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    AppModel& model_;
    QLabel* symbol_;
    QLabel* text_;
    QToolButton* dismiss_;
};

}  // namespace tolvane
