/*
 * Stacks a filter bar, a divider, the content and a footer in one column, and switches the content
 * between table and empty state. The model's resultsChanged signal drives that switch; the empty
 * state and the footer listen to the model on their own.
 */
#include "app/views/list/StationListView.h"

#include <QFrame>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/AppModel.h"
#include "app/views/list/EmptyList.h"
#include "app/views/list/ListFooter.h"
#include "app/views/list/StationTable.h"
#include "app/views/toolkit/Divider.h"

namespace tolvane {

StationListView::StationListView(AppModel& model, LogoCache* logos, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("listPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // An empty holder keeps the bar's place at the top, so a bar can come later or be exchanged
    // without touching the column's order.
    filterBarSlot_ = new QWidget(this);
    filterBarSlot_->setObjectName(QStringLiteral("filterBarSlot"));
    filterBarLayout_ = new QVBoxLayout(filterBarSlot_);
    filterBarLayout_->setContentsMargins(0, 0, 0, 0);
    filterBarLayout_->setSpacing(0);
    column->addWidget(filterBarSlot_);

    auto* divider = makeDivider(this);
    divider->setObjectName(QStringLiteral("listDivider"));
    column->addWidget(divider);

    // Both stay alive, so the table keeps its column widths while the list is empty.
    content_ = new QStackedWidget(this);
    content_->setObjectName(QStringLiteral("listContent"));
    empty_ = new EmptyList(model_, content_);
    table_ = new StationTable(model_, logos, content_);
    content_->addWidget(empty_);
    content_->addWidget(table_);
    column->addWidget(content_, 1);

    auto* footerLine = new QFrame(this);
    footerLine->setFrameShape(QFrame::HLine);
    footerLine->setFrameShadow(QFrame::Plain);
    footerLine->setFixedHeight(1);
    footerLine->setForegroundRole(QPalette::Mid);
    column->addWidget(footerLine);
    footer_ = new ListFooter(model_, this);
    column->addWidget(footer_);

    connect(&model_, &AppModel::resultsChanged, this, &StationListView::showContent);
    showContent();
}

void StationListView::setFilterBar(QWidget* bar) {
    // Setting the same bar again must stop here, or it would be deleted while still in use. A null
    // `bar` just removes the old one, and deleteLater() lets that one finish an event it may be
    // handling.
    if (filterBar_ == bar) return;
    if (filterBar_) filterBar_->deleteLater();
    filterBar_ = bar;
    if (bar) filterBarLayout_->addWidget(bar);
}

QWidget* StationListView::shownContent() const {
    return content_->currentWidget();
}

void StationListView::focusList() {
    if (content_->currentWidget() == table_) table_->focusSelection();
}

void StationListView::showContent() {
    // The cast gives both branches the common type QWidget*, which the conditional needs for two
    // unrelated classes.
    content_->setCurrentWidget(model_.results().empty() ? static_cast<QWidget*>(empty_) : table_);
}

}  // namespace tolvane
