/*
 * Defines two small value types, one for the selected section and one for the presented sheet,
 * each a kind plus payload fields that only certain kinds use. The factories start from of(),
 * which leaves the payloads at their defaults, and then fill in what their kind needs. Equality
 * and the hash rely on that, because they look at the payload fields whatever the kind is.
 */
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

    static Section browse() { return of(Kind::browse); }
    static Section popular() { return of(Kind::popular); }
    static Section moodBoard(std::string id) {
        Section s = of(Kind::board);
        s.board = std::move(id);
        return s;
    }
    static Section discover() { return of(Kind::discover); }
    static Section map() { return of(Kind::map); }
    // Without a folder this is a section of its own, unequal to that of any single folder.
    static Section favorites(std::optional<Uuid> folder = std::nullopt) {
        Section s = of(Kind::favorites);
        s.folder = folder;
        return s;
    }
    static Section recents() { return of(Kind::recents); }
    static Section history() { return of(Kind::history); }
    static Section smartCollection(Uuid id) {
        Section s = of(Kind::collection);
        s.collection = id;
        return s;
    }
    static Section hidden() { return of(Kind::hidden); }

    // Whether the section lists a query over the catalog (with the directory's hits), rather than
    // the user's own lists or no list at all.
    bool queriesCatalog() const {
        return kind == Kind::browse || kind == Kind::popular || kind == Kind::board ||
               kind == Kind::collection;
    }

    // Compares unused payloads too. Changing `kind` in place on moodBoard("jazz") to browse would
    // leave the board text behind, and the result would not equal browse(); build a new value with
    // a factory instead.
    friend bool operator==(const Section&, const Section&) = default;

private:
    static Section of(Kind kind) {
        Section s;
        s.kind = kind;
        return s;
    }
};

// The sheet the main window presents; identified by `id()`.
struct SheetKind {
    enum class Kind { newFolder, renameFolder, renameCollection, saveCollection };

    Kind kind = Kind::saveCollection;
    std::vector<std::string> stationIDs;  // newFolder
    Uuid target;                          // renameFolder, renameCollection

    static SheetKind newFolder(std::vector<std::string> ids) {
        SheetKind k = of(Kind::newFolder);
        k.stationIDs = std::move(ids);
        return k;
    }
    static SheetKind renameFolder(Uuid id) {
        SheetKind k = of(Kind::renameFolder);
        k.target = id;
        return k;
    }
    static SheetKind renameCollection(Uuid id) {
        SheetKind k = of(Kind::renameCollection);
        k.target = id;
        return k;
    }
    static SheetKind saveCollection() { return of(Kind::saveCollection); }

    std::string id() const;

    // Stricter than id(): two newFolder sheets with different stationIDs are unequal, yet both
    // have the id "newFolder".
    friend bool operator==(const SheetKind&, const SheetKind&) = default;

private:
    static SheetKind of(Kind kind) {
        SheetKind k;
        k.kind = kind;
        return k;
    }
};

}  // namespace tolvane

// Lets a Section be the key of an unordered container; it must be declared before the first such
// use.
template <>
struct std::hash<tolvane::Section> {
    // Covers the same four fields as operator==, so equal sections hash alike. A field added to
    // Section joins the equality by itself but has to be mixed in here by hand; until then it only
    // causes more collisions.
    size_t operator()(const tolvane::Section& s) const noexcept {
        size_t h = std::hash<int>{}(static_cast<int>(s.kind));
        // Shifting the running hash into itself makes the order count, so the same value in two
        // different fields gives different results.
        const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::hash<std::string>{}(s.board));
        // No folder mixes in 0. A folder whose own hash is 0 would collide with it, which
        // operator== then resolves.
        mix(s.folder ? std::hash<tolvane::Uuid>{}(*s.folder) : 0);
        mix(std::hash<tolvane::Uuid>{}(s.collection));
        return h;
    }
};

// Lets both types travel in a QVariant; the macro needs the complete types and has to stand
// outside the namespace.
Q_DECLARE_METATYPE(tolvane::Section)
Q_DECLARE_METATYPE(tolvane::SheetKind)
