/*
 * Places the section list above the New Folder button and keeps the list and the application model
 * in step in both directions. The model's signals come in through rebuild and
 * selectCurrentSection; a click goes out through userSelected, and the highlight then follows the
 * model's section. syncing_ marks selection changes made by this class, so that they are not sent
 * back as the user's choice. Section switches and drops reach the model as queued calls, after the
 * view's own event handler has returned.
 */
#include "app/views/sidebar/Sidebar.h"

#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/AppModel.h"
#include "app/views/sidebar/SidebarModel.h"
#include "app/views/sidebar/SidebarView.h"
#include "app/views/toolkit/Symbols.h"

namespace tolvane {

Sidebar::Sidebar(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      rows_(new SidebarModel(this)),
      view_(new SidebarView(*rows_, this)),
      newFolder_(new QToolButton(this)) {
    setObjectName(QStringLiteral("sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(view_, 1);

    newFolder_->setObjectName(QStringLiteral("newFolderButton"));
    newFolder_->setText(tr("New Folder"));
    newFolder_->setAccessibleName(tr("New Folder"));
    newFolder_->setProperty("symbol", QStringLiteral("folder.badge.plus"));
    newFolder_->setIcon(Symbols::icon(QStringLiteral("folder.badge.plus")));
    newFolder_->setAutoRaise(true);
    newFolder_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    newFolder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    newFolder_->setStyleSheet(
        QStringLiteral("QToolButton { padding: 10px; border: none; text-align: left; }"));
    column->addWidget(newFolder_);
    connect(newFolder_, &QToolButton::clicked, this, [this] { model_.setSheet(SheetKind::newFolder({})); });

    // The drop changes the library, which rebuilds the rows: not inside the view's own handler.
    view_->onDrop([this](const std::vector<std::string>& ids, std::optional<Uuid> folder) {
        // The ids and the folder are copied, as the handler's references are gone when the call
        // runs. With this as its context, the call is dropped if the sidebar goes first.
        QMetaObject::invokeMethod(
            this, [this, ids, folder] { model_.moveToFolder(ids, folder); }, Qt::QueuedConnection);
    });
    // This selection model came with the setModel call in SidebarView's constructor. Another
    // setModel would bring a new one and leave this connection on the old.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &Sidebar::userSelected);
    connect(view_, &QWidget::customContextMenuRequested, this, &Sidebar::showContextMenu);
    connect(&model_, &AppModel::libraryChanged, this, &Sidebar::rebuild);
    connect(&model_, &AppModel::sectionChanged, this, &Sidebar::selectCurrentSection);
    rebuild();
}

Sidebar::~Sidebar() = default;

void Sidebar::rebuild() {
    {
        // Removing rows can change the selection. The blocker keeps these passing states from
        // every listener, and it ends with this block so that the final selection below is
        // announced to the view.
        const QSignalBlocker blocker(view_->selectionModel());
        syncing_ = true;
        rows_->rebuild(model_.library());
        syncing_ = false;
    }
    selectCurrentSection();
}

void Sidebar::selectCurrentSection() {
    syncing_ = true;
    // A section may have no row, such as the hidden stations once none are left; then nothing
    // stays selected.
    const QModelIndex index = rows_->indexOf(model_.section());
    if (index.isValid())
        view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else
        view_->selectionModel()->clearSelection();
    syncing_ = false;
    // The view was not told of selection changes made while rebuild blocked the signals, so a
    // repaint is asked for outright.
    view_->viewport()->update();
}

void Sidebar::userSelected() {
    if (syncing_) return;
    const QModelIndexList selected = view_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        // Nothing selected (a Ctrl-click on the selected row) changes nothing.
        QMetaObject::invokeMethod(this, &Sidebar::selectCurrentSection, Qt::QueuedConnection);
        return;
    }
    // The section is read now, because the index may no longer fit the rows when the queued call
    // runs.
    const Section section = SidebarModel::sectionAt(selected.first());
    // Switching sections can rebuild other views; not inside the view's own click handler.
    QMetaObject::invokeMethod(
        this, [this, section] { model_.selectSection(section); }, Qt::QueuedConnection);
}

void Sidebar::showContextMenu(const QPoint& pos) {
    if (QMenu* menu = contextMenu(view_->indexAt(pos))) menu->popup(view_->viewport()->mapToGlobal(pos));
}

QMenu* Sidebar::contextMenu(const QModelIndex& index) {
    // An invalid index, a header and the hint have no MenuRole value, which reads as the first
    // enumerator, none.
    const auto menuKind = index.data(SidebarModel::MenuRole).value<SidebarModel::Menu>();
    if (!index.isValid() || menuKind == SidebarModel::Menu::none) return nullptr;
    const Section section = SidebarModel::sectionAt(index);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menuKind == SidebarModel::Menu::folder) {
        // The folder menu is set only on rows made with Section::favorites(folder.id), and this
        // line relies on that id being there. The Favorites row has no folder but also no menu, so
        // it does not get here. The actions keep the id and not the index, as rows may change
        // while the menu is open.
        const Uuid id = *section.folder;
        menu->addAction(tr("Rename…"), this, [this, id] { model_.setSheet(SheetKind::renameFolder(id)); })
            ->setObjectName(QStringLiteral("renameFolder"));
        menu->addAction(tr("Delete Folder"), this, [this, id] { model_.deleteFolder(id); })
            ->setObjectName(QStringLiteral("deleteFolder"));
    } else {
        const Uuid id = section.collection;
        menu->addAction(tr("Rename…"), this, [this, id] { model_.setSheet(SheetKind::renameCollection(id)); })
            ->setObjectName(QStringLiteral("renameCollection"));
        menu->addAction(tr("Delete Collection"), this, [this, id] { model_.deleteCollection(id); })
            ->setObjectName(QStringLiteral("deleteCollection"));
    }
    return menu;
}

}  // namespace tolvane
