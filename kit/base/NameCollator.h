#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace tolvane {

// The order of station names in every list: the default locale's collation (the root locale's for
// the C locale or when the default one cannot be had), case- and width-insensitive but not
// accent-insensitive, with runs of digits compared by value. Without any collation, byte order. Not
// thread-safe: one per thread.
class NameCollator {
public:
    NameCollator();
    ~NameCollator();
    NameCollator(const NameCollator&) = delete;
    NameCollator& operator=(const NameCollator&) = delete;

    // Appends the name's sort key to `keys`: keys compared bytewise order as the names do, and
    // names of equal order have equal keys.
    void appendSortKey(std::string_view name, std::string& keys);
    bool less(std::string_view a, std::string_view b);

private:
    std::unique_ptr<icu::Collator> collator_;
    std::vector<uint8_t> buffer_;
    std::string left_, right_;
};

}  // namespace tolvane
