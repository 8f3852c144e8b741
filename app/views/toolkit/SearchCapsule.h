#pragma once

#include <QWidget>

namespace tolvane {

// The rounded field behind a search symbol, the search text and, where there is one, the clear
// button. Its children are laid out by its owner.
class SearchCapsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tolvane
