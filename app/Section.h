#pragma once

#include <QMetaType>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/base/Uuid.h"

namespace tolvane {

// The sidebar selection. Compares and hashes by case and payload.
struct Section {
    enum class Kind {
        browse,
        popular,
        board,
        discover,
        map,
        favorites,
        recents,
        history,
        collection,
        hidden
    };

    Kind kind = Kind::browse;
    std::string board;           // board: the mood-board identifier
    std::optional<Uuid> folder;  // favorites: none for all favourites
    Uuid collection;             // collection: the smart-collection identifier

    static Section browse() { return {Kind::browse}; }
    static Section popular() { return {Kind::popular}; }
    static Section moodBoard(std::string id) { return {Kind::board, std::move(id)}; }
    static Section discover() { return {Kind::discover}; }
    static Section map() { return {Kind::map}; }
    static Section favorites(std::optional<Uuid> folder = std::nullopt) {
        return {Kind::favorites, {}, folder};
    }
    static Section recents() { return {Kind::recents}; }
    static Section history() { return {Kind::history}; }
    static Section smartCollection(Uuid id) { return {Kind::collection, {}, {}, id}; }
    static Section hidden() { return {Kind::hidden}; }

    friend bool operator==(const Section&, const Section&) = default;
};

// The sheet the main window presents; identified by `id()`.
struct SheetKind {
    enum class Kind { newFolder, renameFolder, renameCollection, saveCollection };

    Kind kind = Kind::saveCollection;
    std::vector<std::string> stationIDs;  // newFolder
    Uuid target;                          // renameFolder, renameCollection

    static SheetKind newFolder(std::vector<std::string> ids) { return {Kind::newFolder, std::move(ids)}; }
    static SheetKind renameFolder(Uuid id) { return {Kind::renameFolder, {}, id}; }
    static SheetKind renameCollection(Uuid id) { return {Kind::renameCollection, {}, id}; }
    static SheetKind saveCollection() { return {Kind::saveCollection}; }

    std::string id() const;

    friend bool operator==(const SheetKind&, const SheetKind&) = default;
};

}  // namespace tolvane

template <>
struct std::hash<tolvane::Section> {
    size_t operator()(const tolvane::Section& s) const noexcept {
        size_t h = std::hash<int>{}(static_cast<int>(s.kind));
        const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::hash<std::string>{}(s.board));
        mix(s.folder ? std::hash<tolvane::Uuid>{}(*s.folder) : 0);
        mix(std::hash<tolvane::Uuid>{}(s.collection));
        return h;
    }
};

Q_DECLARE_METATYPE(tolvane::Section)
Q_DECLARE_METATYPE(tolvane::SheetKind)
