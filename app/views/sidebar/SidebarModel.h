#pragma once

#include <QStandardItemModel>

#include <optional>

#include "app/Section.h"
#include "kit/base/Uuid.h"

namespace tolvane {

struct Library;

// The sidebar's rows built from the library: headers, section rows with their symbols and badges,
// the smart-collection hint. A library change updates the rows in place, adding and removing only
// the rows that come or go, so the list keeps its selection and where it is scrolled to.
class SidebarModel : public QStandardItemModel {
    Q_OBJECT

public:
    enum class RowKind { header, row, hint };
    enum class Menu { none, folder, collection };
    enum Role {
        RowKindRole = Qt::UserRole + 1,
        SectionRole,     // the Section the row selects
        BadgeRole,       // 0: no badge
        SymbolRole,      // the symbol name
        DropTargetRole,  // the Favorites row and folder rows take station drops
        FolderIdRole,    // drop targets: the folder's id text, empty for the Favorites row
        IndentRole,      // leading padding in pixels
        MenuRole,        // Menu: which context menu the row has
        IsDropRowRole    // the row a drag is over
    };
    // Which drop target a drag is over: none, all favourites (an empty inner value) or a folder.
    using DropFolder = std::optional<std::optional<Uuid>>;

    explicit SidebarModel(QObject* parent = nullptr);

    // Brings the rows in line with the library.
    void rebuild(const Library& library);
    // The selectable row standing for `section`, or an invalid index.
    QModelIndex indexOf(const Section& section) const;
    static Section sectionAt(const QModelIndex& index);
    static std::optional<Uuid> folderAt(const QModelIndex& index);

    const DropFolder& dropFolder() const { return dropFolder_; }
    void setDropFolder(DropFolder folder);

private:
    void markDropRow();

    DropFolder dropFolder_;
};

}  // namespace tolvane

Q_DECLARE_METATYPE(tolvane::SidebarModel::RowKind)
Q_DECLARE_METATYPE(tolvane::SidebarModel::Menu)
