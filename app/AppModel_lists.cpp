/*
 * Builds the station list on screen and the lookups and counts it rests on. A catalog is prepared
 * into an index, a lookup by identifier and an overview of tags, facets and board counts, partly
 * in parallel tasks that share ownership of its stations. recompute then makes the list for the
 * current section, either by a query over the catalog and the directory's hits or from the
 * library's own lists. selectSection sets filter, sort and section together, with RecomputeOnce
 * holding back the rebuild until all three are in place. The indexes count as current only while
 * they lie over the same station storage as catalog_.
 */
#include <QCoreApplication>

#include <algorithm>
#include <future>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "app/AppModel.h"
#include "kit/base/NameCollator.h"
#include "kit/base/Text.h"
#include "kit/station/ContentFilter.h"

namespace tolvane {

namespace {

std::vector<MoodBoard> translatedBoards() {
    return MoodBoard::all([](const std::string& english) {
        return QCoreApplication::translate("MoodBoard", english.c_str()).toStdString();
    });
}

// The English text is the lookup key in the "AppModel" context, so changing a string here also
// changes the key its translations are found by.
std::string trText(const char* english) {
    return QCoreApplication::translate("AppModel", english).toStdString();
}

// Points into library.collections, so the result must not be used after that vector changes. Null
// means that no collection has the identifier.
const SmartCollection* findCollection(const Library& library, const Uuid& id) {
    const auto it = std::find_if(library.collections.begin(), library.collections.end(),
                                 [&](const SmartCollection& c) { return c.id == id; });
    return it == library.collections.end() ? nullptr : &*it;
}

// The answer once given; none when none was asked for or the promise was dropped unkept.
std::optional<bool> answerOf(const std::shared_future<bool>& answer) {
    // An invalid future must be caught before get, which otherwise waits until the answer is
    // there. Being shared, the future can be read again by a second caller. Exceptions other than
    // future_error pass through.
    if (!answer.valid()) return std::nullopt;
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

StationFilter defaultFilterWithText(std::string text) {
    StationFilter filter;
    filter.text = std::move(text);
    return filter;
}

}  // namespace

AppModel::BoardCounts AppModel::boardCountsOf(const std::vector<Station>& stations, bool hideExplicit) {
    return tolvane::boardCounts(stations, hideExplicit);
}

// Null both outside a collection section and when the section names a collection the library no
// longer has.
const SmartCollection* AppModel::collectionOnScreen() const {
    if (section_.kind != Section::Kind::collection) return nullptr;
    return findCollection(library_, section_.collection);
}

AppModel::Overview AppModel::overviewOf(std::shared_ptr<const std::vector<Station>> stations,
                                        bool hideExplicit) {
    // Every part reads the catalog alone, so they run beside each other.
    // Facets over the working catalog: visible and last checked fine, counted in place.
    auto facets = std::async([stations, hideExplicit] {
        FacetCounter countries, languages;
        const ContentFilter content(hideExplicit);
        for (const Station& s : *stations) {
            if (!content.allows(s) || !s.lastCheckOK) continue;
            countries.addStation({s.countryCode});
            languages.addStation(s.languages);
        }
        return std::pair(countries.sorted(), languages.sorted());
    });
    auto counts = std::async([stations, hideExplicit] { return boardCountsOf(*stations, hideExplicit); });
    Overview overview;
    // Records the setting the counts were made under; they don't hold for the other one.
    overview.hideExplicit = hideExplicit;
    overview.topTags = tolvane::topTags(*stations, 40, hideExplicit);
    // The order must match the pair the task returns: countries first, then languages.
    std::tie(overview.countryFacet, overview.languageFacet) = facets.get();
    overview.boardCounts = counts.get();
    return overview;
}

void AppModel::setOverview(Overview overview) {
    setTopTags(std::move(overview.topTags));
    setCountryFacet(std::move(overview.countryFacet));
    setLanguageFacet(std::move(overview.languageFacet));
    setBoardCounts(std::move(overview.boardCounts));
}

void AppModel::rebuildIndex() {
    // The lookups are made beside the overview; the model takes their results in the order it
    // announces them.
    const std::shared_ptr<const std::vector<Station>> stations = catalogStations();
    // Whether an index is needed is settled here, before the task starts, so the task works from
    // its captured values and never reads the model.
    auto index = std::async([stations, prepare = !catalogIndexIsCurrent()] {
        return prepare ? std::optional<StationQuery::Index>(stations) : std::nullopt;
    });
    std::future<StationsByID> byID;
    // An identifier lookup already made over these same stations is kept, and the future then
    // stays invalid, which is checked before get.
    if (!byID_.isOver(*stations)) byID = std::async([stations] { return StationsByID(stations); });
    Overview overview = overviewOf(stations, hideExplicit_);

    if (byID.valid()) setByID(byID.get());
    if (std::optional<StationQuery::Index> prepared = index.get()) {
        // Drops the merged index too, since its stations were copied from the previous catalog.
        // When the index was still current, nothing is dropped.
        dropCatalogIndex();
        catalogIndex_ = std::move(prepared);
    }
    setOverview(std::move(overview));

    // Comes last because the list is built from the index and lookup installed above.
    recompute();
}

// Does the heavy work for a new catalog without touching the model's members, and returns it as
// one bundle. The index is built on the calling thread while the two tasks run. Without an answer
// to hideExplicit the overview stays empty and the first order isn't prepared.
AppModel::CatalogRead AppModel::prepareCatalog(Catalog catalog, std::shared_future<bool> hideExplicit) {
    CatalogRead read;
    read.catalog = std::make_shared<const Catalog>(std::move(catalog));
    // Points at the stations but shares ownership of the whole catalog, so nothing is copied and
    // the addresses the index relies on stay put.
    const std::shared_ptr<const std::vector<Station>> stations(read.catalog, &read.catalog->stations);
    auto byID = std::async([stations] { return StationsByID(stations); });
    // The overview needs the setting's answer; it and the identifiers go beside the index.
    auto overview = std::async([stations, hideExplicit]() -> std::optional<Overview> {
        const std::optional<bool> hide = answerOf(hideExplicit);
        if (!hide) return std::nullopt;
        return overviewOf(stations, *hide);
    });
    read.index.emplace(stations);
    // The first list is the whole catalog by popularity; its order is made here, once, for it.
    if (const std::optional<bool> hide = answerOf(hideExplicit))
        (void)read.index->run({}, StationSort::popularity, std::nullopt, std::nullopt, {}, *hide);
    read.byID = byID.get();
    read.overview = overview.get();
    return read;
}

bool AppModel::catalogIndexIsCurrent() const {
    // A catalog assigned since the last rebuild leaves an index that points into freed stations.
    return catalogIndex_ && catalogIndex_->stations().data() == catalog_->stations.data() &&
           catalogIndex_->stations().size() == catalog_->stations.size();
}

// Builds the index on first need, so a query works even when rebuildIndex hasn't run since the
// catalog changed.
const StationQuery::Index& AppModel::catalogIndex() {
    if (!catalogIndexIsCurrent()) {
        dropCatalogIndex();
        catalogIndex_.emplace(catalogStations());
    }
    return *catalogIndex_;
}

std::shared_ptr<const std::vector<Station>> AppModel::catalogStations() const {
    // Shares the catalog's ownership: lists over it stay valid after a new catalog arrives.
    return {catalog_, &catalog_->stations};
}

AppModel::QuerySource AppModel::querySource() {
    // Must come before the cache check below: a stale catalog index is replaced here, which also
    // clears mergedHits_, so hits merged with the former catalog can't be taken for current.
    const QuerySource catalogOnly{catalogIndex(), catalogStations()};
    if (directoryHits_.empty()) return catalogOnly;
    // The hits are those already handled. A missing merged index then means that the catalog had
    // every one of them, so the catalog alone is enough.
    if (mergedHits_ == directoryHits_)
        return mergedIndex_ ? QuerySource{*mergedIndex_, mergedStations_} : catalogOnly;

    // The directory hits the catalog lacks, after the catalog; prepared once per answer of the
    // directory, so typing over the same hits does no per-station work again.
    std::unordered_set<std::string_view> known;
    known.reserve(catalog_->stations.size());
    for (const Station& s : catalog_->stations) known.insert(s.id);
    std::vector<const Station*> extra;
    for (const Station& hit : directoryHits_)
        if (!known.contains(hit.id)) extra.push_back(&hit);
    // Remembered before the check for extras, so an answer that brings nothing new isn't compared
    // station by station again.
    mergedHits_ = directoryHits_;
    if (extra.empty()) {
        mergedIndex_.reset();
        return catalogOnly;
    }
    auto merged = std::make_shared<std::vector<Station>>();
    merged->reserve(catalog_->stations.size() + extra.size());
    merged->insert(merged->end(), catalog_->stations.begin(), catalog_->stations.end());
    for (const Station* hit : extra) merged->push_back(*hit);
    mergedStations_ = std::move(merged);
    mergedIndex_.emplace(mergedStations_);
    return {*mergedIndex_, mergedStations_};
}

// The four go together. If mergedHits_ were left behind, querySource would see familiar hits
// without a merged index and wrongly conclude that the new catalog holds them all.
void AppModel::dropCatalogIndex() {
    catalogIndex_.reset();
    mergedIndex_.reset();
    mergedStations_.reset();
    mergedHits_.clear();
}

AppModel::Stations AppModel::textFilter(Stations stations) const {
    if (filter_.text.empty()) return stations;
    // Starts from a fresh filter so that only the search text counts here; tags and other
    // conditions in filter_ are ignored. Turning workingOnly off keeps that condition from
    // removing saved stations.
    StationFilter textOnly;
    textOnly.text = filter_.text;
    textOnly.workingOnly = false;
    // These lists are short (favourites, recents, hidden): no compiled predicate needed.
    std::erase_if(stations, [&](const Station& s) { return !textOnly.matches(s); });
    return stations;
}

AppModel::Stations AppModel::hiddenStations() const {
    // Stations as the library saved them, for hidden ones the catalog lacks. try_emplace keeps the
    // first entry, so a favorite's copy is preferred to a recent one's.
    std::unordered_map<std::string_view, const Station*> stored;
    for (const Favorite& f : library_.favorites) stored.try_emplace(f.station.id, &f.station);
    for (const RecentPlay& r : library_.recents) stored.try_emplace(r.station.id, &r.station);

    Stations hidden;
    // An identifier found in neither place has no station to show and is left out, though it
    // remains hidden.
    for (const std::string& id : library_.hidden) {
        if (const Station* station = byID_.find(id))
            hidden.push_back(*station);
        else if (auto kept = stored.find(id); kept != stored.end())
            hidden.push_back(*kept->second);
    }
    NameCollator collator;
    // Stations whose names compare equal keep the order of the library's hidden list.
    std::stable_sort(hidden.begin(), hidden.end(),
                     [&](const Station& a, const Station& b) { return collator.less(a.name, b.name); });
    return hidden;
}

// Holds can be nested, which is why this is a count and not a flag: an inner one ending leaves the
// outer one in force.
AppModel::RecomputeOnce::RecomputeOnce(AppModel& model) : model_(model) {
    ++model_.recomputeHeld_;
}

AppModel::RecomputeOnce::~RecomputeOnce() {
    // Only the last hold to end rebuilds the list, and only if someone asked meanwhile. The
    // request is cleared before recompute runs, so it isn't served twice.
    if (--model_.recomputeHeld_ > 0 || !model_.recomputeWanted_) return;
    model_.recomputeWanted_ = false;
    model_.recompute();
}

void AppModel::recompute() {
    ++recomputeCount_;
    // While a hold is in force the request is only noted; any number of them become one rebuild
    // when the hold ends.
    if (recomputeHeld_ > 0) {
        recomputeWanted_ = true;
        return;
    }
    Stations stations;
    switch (section_.kind) {
        case Section::Kind::favorites:
            for (const Favorite& f : library_.favoritesInFolder(section_.folder))
                stations.push_back(f.station);
            stations = textFilter(std::move(stations));
            break;
        case Section::Kind::recents:
            // Recents leave out what the content filter rejects. Favorites and hidden stations are
            // listed without that check.
            for (const RecentPlay& r : library_.recents)
                if (ContentFilter(hideExplicit_).allows(r.station)) stations.push_back(r.station);
            stations = textFilter(std::move(stations));
            break;
        case Section::Kind::hidden:
            stations = textFilter(hiddenStations());
            break;
        // These sections have no station list, so the results become empty.
        case Section::Kind::discover:
        case Section::Kind::map:
        case Section::Kind::history:
            break;
        case Section::Kind::browse:
        case Section::Kind::popular:
        case Section::Kind::board:
        // These four run the same query, and the section itself isn't passed to it. What sets them
        // apart is the filter and sort that selectSection put in place beforehand.
        case Section::Kind::collection: {
            QuerySource source = querySource();
            setResults(StationList(
                std::move(source.stations),
                source.index.run(filter_, sort_, ascending_, near_, library_.excludedIDs(), hideExplicit_)));
            return;
        }
    }
    setResults(StationList(std::move(stations)));
}

// The catalog's entry wins over copies saved in the library, and the directory's hits come last.
// Returns a copy, so the result stays usable when those lists change.
std::optional<Station> AppModel::stationForID(std::string_view id) const {
    if (const Station* station = byID_.find(id)) return *station;
    for (const Favorite& f : library_.favorites)
        if (f.station.id == id) return f.station;
    for (const RecentPlay& r : library_.recents)
        if (r.station.id == id) return r.station;
    for (const Station& hit : directoryHits_)
        if (hit.id == id) return hit;
    return std::nullopt;
}

AppModel::Stations AppModel::selectedStations() const {
    // In the order the list shows them, then the rest by identifier, so "the first selected
    // station" is the same one every time.
    Stations selected;
    // A working copy that shrinks as stations are found, which allows the early stop and keeps a
    // station from being added twice. With c, a, b listed and a, b, z selected, the result is a, b
    // and then z.
    StationIDs rest = selection_;
    for (const Station& s : results_) {
        if (rest.empty()) break;
        if (auto it = rest.find(s.id); it != rest.end()) {
            selected.push_back(s);
            rest.erase(it);
        }
    }
    for (const std::string& id : rest)
        if (std::optional<Station> s = stationForID(id)) selected.push_back(std::move(*s));
    return selected;
}

// Gives a position in the results, not in the selection. Empty when nothing is selected or no
// selected station is listed.
std::optional<size_t> AppModel::firstListedSelection(const StationList& results,
                                                     const StationIDs& selection) {
    if (selection.empty()) return std::nullopt;
    for (size_t i = 0; i < results.size(); ++i)
        if (selection.contains(results[i].id)) return i;
    return std::nullopt;
}

std::string AppModel::sectionTitle() const {
    switch (section_.kind) {
        case Section::Kind::browse:
            return trText("All Stations");
        case Section::Kind::popular:
            return trText("Popular Now");
        case Section::Kind::board: {
            for (const MoodBoard& board : translatedBoards())
                if (board.id == section_.board) return board.title;
            return trText("Discover");
        }
        case Section::Kind::discover:
            return trText("Discover");
        case Section::Kind::map:
            return trText("Map");
        case Section::Kind::favorites:
            // A folder's name is shown as the user's own text, untranslated. If the folder is
            // gone, the general title is used.
            if (section_.folder)
                for (const FavoriteFolder& folder : library_.folders)
                    if (folder.id == *section_.folder) return folder.name;
            return trText("Favorites");
        case Section::Kind::recents:
            return trText("Recents");
        case Section::Kind::history:
            return trText("Song History");
        case Section::Kind::collection:
            if (const SmartCollection* c = findCollection(library_, section_.collection)) return c->name;
            return trText("Smart Collection");
        case Section::Kind::hidden:
            return trText("Hidden Stations");
    }
    return {};
}

void AppModel::selectSection(Section section) {
    // Filter, sort and section each ask for the list; it is built once, for all three.
    const RecomputeOnce once(*this);
    switch (section.kind) {
        case Section::Kind::collection:
            if (const SmartCollection* c = findCollection(library_, section.collection)) {
                // Copied before setFilter, so the pointer into the library isn't read again after
                // that call.
                const StationSort sort = c->sort;
                setFilter(c->filter);
                assignSort(sort);
                // Sorting by distance needs a position, so locating starts only if none is known
                // yet.
                if (sort == StationSort::nearMe && !near_) startLocateNearMe();
            }
            break;
        case Section::Kind::browse:
            // Browsing resets every condition except the search text, which is carried over. The
            // popular section below starts from a filter without it.
            setFilter(defaultFilterWithText(filter_.text));
            assignSort(StationSort::popularity);
            break;
        case Section::Kind::popular: {
            StationFilter popular;
            popular.popularNow = true;
            setFilter(std::move(popular));
            assignSort(StationSort::trending);
            break;
        }
        case Section::Kind::board: {
            const std::vector<MoodBoard> boards = MoodBoard::all();
            const auto it = std::find_if(boards.begin(), boards.end(),
                                         [&](const MoodBoard& b) { return b.id == section.board; });
            // An unknown board leaves filter and sort as they were, yet the section is still set
            // below. Titles aren't used here, so the boards are fetched without a translator.
            if (it != boards.end()) {
                setFilter(it->filter());
                assignSort(StationSort::popularity);
            }
            break;
        }
        // The remaining sections keep the current filter, whose text textFilter still applies to
        // favorites, recents and hidden stations.
        default:
            break;
    }
    setSection(std::move(section));
}

}  // namespace tolvane
