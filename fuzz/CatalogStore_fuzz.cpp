// Feeds arbitrary bytes to the catalog store as its cache file and as its snapshot. Loading must
// never crash, and a catalog it loads must save and load again with the same stations.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/directory/CatalogStore.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "tolvane-catalog-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::vector<std::string> idsOf(const tolvane::Catalog& catalog) {
    std::vector<std::string> ids;
    for (const auto& station : catalog.stations) ids.push_back(station.id);
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Folder folder;
    const std::string input = (folder.path / "input.json").string();
    const std::string cache = (folder.path / "catalog.json").string();
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    // The input as the cache with no snapshot behind it, then as the snapshot under a missing cache.
    std::optional<tolvane::Catalog> loaded = tolvane::CatalogStore(input, std::nullopt).load();
    if (!loaded) loaded = tolvane::CatalogStore(cache, input).load();
    if (!loaded) return 0;

    const tolvane::CatalogStore store(cache, std::nullopt);
    if (store.save(*loaded)) std::abort();
    const auto again = store.load();
    if (!again || again->source != loaded->source || idsOf(*again) != idsOf(*loaded)) std::abort();
    fs::remove(cache);
    return 0;
}
