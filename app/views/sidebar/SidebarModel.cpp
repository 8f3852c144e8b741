/*
 * Turns a library into a flat list of header, section and hint rows and brings the present rows in
 * line with it. rowsFor makes the complete wanted list; rebuild matches it against the present
 * rows from both ends with sameRow, refreshes the matches with update and replaces what lies
 * between. The view and its delegate read everything from the item roles set here. The drop
 * highlight is kept apart in dropFolder_, and markDropRow writes it onto the rows after a rebuild
 * or a change of target.
 */
#include "app/views/sidebar/SidebarModel.h"

#include <memory>
#include <vector>

#include "kit/library/Library.h"

namespace tolvane {

namespace {

constexpr int folderIndent = 12;

// Enabled but not selectable, so a click cannot choose it. The roles left unset read as 0, false
// or Menu::none.
QStandardItem* header(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(QVariant::fromValue(SidebarModel::RowKind::header), SidebarModel::RowKindRole);
    return item;
}

// Sets defaults that favoritesRow and rowsFor then override for the rows that need more, so a
// plain row has no menu, indent or drops.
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
    // Gives a text such as "Favorites, 12" to assistive tools. With no badge the role stays unset,
    // and update carries that over to a row whose count has fallen to 0.
    if (badge > 0) item->setData(QStringLiteral("%1, %2").arg(text).arg(badge), Qt::AccessibleTextRole);
    return item;
}

QStandardItem* favoritesRow(const QString& title, const QString& symbol, std::optional<Uuid> folder,
                            int badge) {
    QStandardItem* item = row(title, symbol, Section::favorites(folder), badge);
    item->setData(true, SidebarModel::DropTargetRole);
    // No folder means all favorites and is stored as empty text; folderAt relies on Uuid::parse
    // giving nothing for it.
    item->setData(folder ? QString::fromStdString(folder->text()) : QString(), SidebarModel::FolderIdRole);
    return item;
}

int count(size_t n) {
    // A larger size is capped, since one that wrapped to a negative number would make the badge
    // disappear.
    return static_cast<int>(std::min<size_t>(n, INT_MAX));
}

// The rows for a library, in order.
std::vector<std::unique_ptr<QStandardItem>> rowsFor(const Library& library) {
    std::vector<std::unique_ptr<QStandardItem>> rows;
    // Each item is owned by the vector from here on, so those that rebuild does not hand to the
    // model are freed with it.
    const auto add = [&rows](QStandardItem* item) { rows.emplace_back(item); };
    add(header(SidebarModel::tr("Browse")));
    add(row(SidebarModel::tr("All Stations"), QStringLiteral("dot.radiowaves.left.and.right"),
            Section::browse()));
    add(row(SidebarModel::tr("Popular Now"), QStringLiteral("flame"), Section::popular()));
    add(row(SidebarModel::tr("Discover"), QStringLiteral("square.grid.2x2"), Section::discover()));
    add(row(SidebarModel::tr("Map"), QStringLiteral("map"), Section::map()));

    add(header(SidebarModel::tr("Your Radio")));
    add(favoritesRow(SidebarModel::tr("Favorites"), QStringLiteral("heart"), std::nullopt,
                     count(library.favorites.size())));
    for (const FavoriteFolder& folder : library.folders) {
        QStandardItem* item = favoritesRow(QString::fromStdString(folder.name), QStringLiteral("folder"),
                                           folder.id, count(library.favoritesInFolder(folder.id).size()));
        item->setData(folderIndent, SidebarModel::IndentRole);
        item->setData(QVariant::fromValue(SidebarModel::Menu::folder), SidebarModel::MenuRole);
        add(item);
    }
    add(row(SidebarModel::tr("Recents"), QStringLiteral("clock"), Section::recents()));
    add(row(SidebarModel::tr("Song History"), QStringLiteral("music.note.list"), Section::history()));

    add(header(SidebarModel::tr("Smart Collections")));
    for (const SmartCollection& collection : library.collections) {
        QStandardItem* item =
            row(QString::fromStdString(collection.name), QString::fromStdString(collection.symbol),
                Section::smartCollection(collection.id));
        item->setData(QVariant::fromValue(SidebarModel::Menu::collection), SidebarModel::MenuRole);
        add(item);
    }
    if (library.collections.empty()) {
        auto* hint = new QStandardItem(SidebarModel::tr("Filter the list, then Save as Smart Collection."));
        hint->setFlags(Qt::ItemIsEnabled);
        hint->setData(QVariant::fromValue(SidebarModel::RowKind::hint), SidebarModel::RowKindRole);
        add(hint);
    }

    if (!library.hidden.empty()) {
        // A header without text serves as a gap: the delegate gives it a smaller height.
        add(header(QString()));
        add(row(SidebarModel::tr("Hidden Stations"), QStringLiteral("eye.slash"), Section::hidden(),
                count(library.hidden.size())));
    }
    return rows;
}

// Whether two rows stand for the same thing: a header or the hint by its text, a row by its section.
bool sameRow(const QStandardItem& a, const QStandardItem& b) {
    const auto kind = a.data(SidebarModel::RowKindRole).value<SidebarModel::RowKind>();
    if (kind != b.data(SidebarModel::RowKindRole).value<SidebarModel::RowKind>()) return false;
    if (kind != SidebarModel::RowKind::row) return a.text() == b.text();
    // The section of a folder or collection row is made from its id alone, so a renamed one still
    // matches and update only changes its text.
    return a.data(SidebarModel::SectionRole).value<Section>() ==
           b.data(SidebarModel::SectionRole).value<Section>();
}

// Gives `row` what `wanted` shows; a value that is already there is left alone.
void update(QStandardItem& row, const QStandardItem& wanted) {
    if (row.flags() != wanted.flags()) row.setFlags(wanted.flags());
    // The kind and the section are not listed because sameRow has already found them equal.
    // IsDropRowRole is left out because it belongs to markDropRow.
    for (const int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole), int(SidebarModel::BadgeRole),
                           int(SidebarModel::SymbolRole), int(SidebarModel::DropTargetRole),
                           int(SidebarModel::FolderIdRole), int(SidebarModel::IndentRole)}) {
        const QVariant value = wanted.data(role);
        if (row.data(role) != value) row.setData(value, role);
    }
    // Compared as enum values, so the result does not depend on how QVariant compares a custom
    // type.
    const QVariant menu = wanted.data(SidebarModel::MenuRole);
    if (row.data(SidebarModel::MenuRole).value<SidebarModel::Menu>() != menu.value<SidebarModel::Menu>())
        row.setData(menu, SidebarModel::MenuRole);
}

}  // namespace

SidebarModel::SidebarModel(QObject* parent) : QStandardItemModel(parent) {}

// Example: an empty library gives 11 rows, and a first folder makes it 12. The first 7 rows match
// up to Favorites and the last 4 from Recents on, so nothing is removed and one row is inserted at
// 7. Two folders that swap places match from neither end, so both are replaced.
void SidebarModel::rebuild(const Library& library) {
    std::vector<std::unique_ptr<QStandardItem>> wanted = rowsFor(library);
    const int have = rowCount();
    const int want = int(wanted.size());
    // The rows that stay alike at the start and at the end are updated where they are; only the
    // rows between them are replaced.
    int head = 0;
    while (head < have && head < want && sameRow(*item(head), *wanted[size_t(head)])) ++head;
    // The tail may only use rows that the head has left over, so no row is matched twice.
    int tail = 0;
    while (tail < have - head && tail < want - head &&
           sameRow(*item(have - 1 - tail), *wanted[size_t(want - 1 - tail)]))
        ++tail;
    for (int r = 0; r < head; ++r) update(*item(r), *wanted[size_t(r)]);
    // The tail is counted from the old end, so it has to be updated before rows are removed or
    // inserted.
    for (int k = 0; k < tail; ++k) update(*item(have - 1 - k), *wanted[size_t(want - 1 - k)]);
    if (have - head - tail > 0) removeRows(head, have - head - tail);
    // The model takes over the inserted items, hence the release.
    for (int r = head; r < want - tail; ++r) insertRow(r, wanted[size_t(r)].release());
    // Inserted rows come with the drop mark off, so a drag in progress needs it set again.
    markDropRow();
}

QModelIndex SidebarModel::indexOf(const Section& section) const {
    for (int r = 0; r < rowCount(); ++r) {
        const QModelIndex i = index(r, 0);
        // The kind is tested first because headers and the hint hold no section and would read as
        // a default one, which could equal the section sought.
        if (i.data(RowKindRole).value<RowKind>() == RowKind::row && sectionAt(i) == section) return i;
    }
    return {};
}

Section SidebarModel::sectionAt(const QModelIndex& index) {
    return index.data(SectionRole).value<Section>();
}

// Gives nothing for the Favorites row and for rows that take no drops alike, so callers check
// DropTargetRole first.
std::optional<Uuid> SidebarModel::folderAt(const QModelIndex& index) {
    return Uuid::parse(index.data(FolderIdRole).toString().toStdString());
}

void SidebarModel::setDropFolder(DropFolder folder) {
    // Drag moves come in quick succession, mostly over the same row; this spares them the pass
    // over the rows.
    if (folder == dropFolder_) return;
    dropFolder_ = folder;
    markDropRow();
}

void SidebarModel::markDropRow() {
    for (int r = 0; r < rowCount(); ++r) {
        QStandardItem* it = item(r);
        if (!it->data(DropTargetRole).toBool()) continue;
        // The outer optional tells whether a drag is over a target, the inner one which: an empty
        // inner value matches the Favorites row, an id matches its folder.
        const bool isDropRow = dropFolder_.has_value() && *dropFolder_ == folderAt(it->index());
        if (it->data(IsDropRowRole).toBool() != isDropRow) it->setData(isDropRow, IsDropRowRole);
    }
}

}  // namespace tolvane
