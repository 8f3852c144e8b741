/*
 * Turns a library into a flat list of sidebar rows whose kind, section, badge and drop state are
 * stored as item data roles. rebuild() throws the old rows away and makes them all anew, while the
 * current drop folder is kept outside the items and is marked again at the end. The lookups go the
 * other way, from a section to its row or from a row to its section or folder. Headers and the
 * hint carry no section, so readers need to check the row kind first.
 */
#include "app/views/SidebarModel.h"

#include "kit/library/Library.h"

namespace tolvane {

namespace {

constexpr int folderIndent = 12;

QStandardItem* header(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(QVariant::fromValue(SidebarModel::RowKind::header), SidebarModel::RowKindRole);
    return item;
}

// A badge above zero is also added to the accessible text, so "Jazz" with 12 reads "Jazz, 12".
// Zero is stored but not spoken.
QStandardItem* row(const QString& text, const QString& symbol, const Section& section, int badge = 0) {
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(QVariant::fromValue(SidebarModel::RowKind::row), SidebarModel::RowKindRole);
    item->setData(symbol, SidebarModel::SymbolRole);
    item->setData(QVariant::fromValue(section), SidebarModel::SectionRole);
    item->setData(badge, SidebarModel::BadgeRole);
    item->setData(0, SidebarModel::IndentRole);
    item->setData(QVariant::fromValue(SidebarModel::Menu::none), SidebarModel::MenuRole);
    item->setData(false, SidebarModel::DropTargetRole);
    item->setData(false, SidebarModel::IsDropRowRole);
    if (badge > 0) item->setData(QStringLiteral("%1, %2").arg(text).arg(badge), Qt::AccessibleTextRole);
    return item;
}

// Only rows made here are drop targets. The folder's id is stored as text, which folderAt() parses
// back.
QStandardItem* favoritesRow(const QString& title, const QString& symbol, std::optional<Uuid> folder,
                            int badge) {
    QStandardItem* item = row(title, symbol, Section::favorites(folder), badge);
    item->setData(true, SidebarModel::DropTargetRole);
    item->setData(folder ? QString::fromStdString(folder->text()) : QString(), SidebarModel::FolderIdRole);
    return item;
}

// Caps the size at INT_MAX, since a plain cast of a larger one could turn negative and lose the
// badge.
int count(size_t n) {
    return static_cast<int>(std::min<size_t>(n, INT_MAX));
}

}  // namespace

SidebarModel::SidebarModel(QObject* parent) : QStandardItemModel(parent) {}

void SidebarModel::rebuild(const Library& library) {
    // Indexes and item pointers from before this call are no longer valid; indexOf() finds a
    // section's new row.
    clear();
    appendRow(header(tr("Browse")));
    appendRow(row(tr("All Stations"), QStringLiteral("dot.radiowaves.left.and.right"), Section::browse()));
    appendRow(row(tr("Popular Now"), QStringLiteral("flame"), Section::popular()));
    appendRow(row(tr("Discover"), QStringLiteral("square.grid.2x2"), Section::discover()));
    appendRow(row(tr("Map"), QStringLiteral("map"), Section::map()));

    appendRow(header(tr("Your Radio")));
    appendRow(favoritesRow(tr("Favorites"), QStringLiteral("heart"), std::nullopt,
                           count(library.favorites.size())));
    for (const FavoriteFolder& folder : library.folders) {
        QStandardItem* item = favoritesRow(QString::fromStdString(folder.name), QStringLiteral("folder"),
                                           folder.id, count(library.favoritesInFolder(folder.id).size()));
        item->setData(folderIndent, IndentRole);
        item->setData(QVariant::fromValue(Menu::folder), MenuRole);
        appendRow(item);
    }
    appendRow(row(tr("Recents"), QStringLiteral("clock"), Section::recents()));
    appendRow(row(tr("Song History"), QStringLiteral("music.note.list"), Section::history()));

    appendRow(header(tr("Smart Collections")));
    for (const SmartCollection& collection : library.collections) {
        QStandardItem* item =
            row(QString::fromStdString(collection.name), QString::fromStdString(collection.symbol),
                Section::smartCollection(collection.id));
        item->setData(QVariant::fromValue(Menu::collection), MenuRole);
        appendRow(item);
    }
    // Stands in for the missing collections. It is enabled but not selectable, and its own kind
    // keeps indexOf() from matching it.
    if (library.collections.empty()) {
        auto* hint = new QStandardItem(tr("Filter the list, then Save as Smart Collection."));
        hint->setFlags(Qt::ItemIsEnabled);
        hint->setData(QVariant::fromValue(RowKind::hint), RowKindRole);
        appendRow(hint);
    }

    // The group exists only while something is hidden; its header has no text.
    if (!library.hidden.empty()) {
        appendRow(header(QString()));
        appendRow(row(tr("Hidden Stations"), QStringLiteral("eye.slash"), Section::hidden(),
                      count(library.hidden.size())));
    }
    // The new rows all start unmarked, so a drop folder set earlier has to be applied again.
    markDropRow();
}

QModelIndex SidebarModel::indexOf(const Section& section) const {
    for (int r = 0; r < rowCount(); ++r) {
        const QModelIndex i = index(r, 0);
        // The kind is tested first because a header or hint yields a default Section, which might
        // equal the one sought.
        if (i.data(RowKindRole).value<RowKind>() == RowKind::row && sectionAt(i) == section) return i;
    }
    return {};
}

Section SidebarModel::sectionAt(const QModelIndex& index) {
    return index.data(SectionRole).value<Section>();
}

std::optional<Uuid> SidebarModel::folderAt(const QModelIndex& index) {
    return Uuid::parse(index.data(FolderIdRole).toString().toStdString());
}

void SidebarModel::setDropFolder(DropFolder folder) {
    if (folder == dropFolder_) return;
    dropFolder_ = folder;
    markDropRow();
}

// Without a drop folder every mark is removed. Only rows whose state differs are written, so going
// from one folder to another changes just those two rows and views aren't told of the rest.
void SidebarModel::markDropRow() {
    for (int r = 0; r < rowCount(); ++r) {
        QStandardItem* it = item(r);
        if (!it->data(DropTargetRole).toBool()) continue;
        const bool isDropRow = dropFolder_.has_value() && *dropFolder_ == folderAt(it->index());
        if (it->data(IsDropRowRole).toBool() != isDropRow) it->setData(isDropRow, IsDropRowRole);
    }
}

}  // namespace tolvane
