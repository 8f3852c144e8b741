// Arbitrary bytes through the text helpers, the URL parser, the detector and the station
// initialiser: nothing may crash, and the invariants below must hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/base/Text.h"
#include "kit/base/Url.h"
#include "kit/station/ExplicitWords.h"
#include "kit/station/Station.h"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string folded = Search::fold(input);
    if (!text::isValidUTF8(folded)) std::abort();
    // The fast path may decline by returning no value. When it does answer, it must match the
    // normaliser path exactly.
    if (const auto fast = text::foldByCodePoint(input); fast && *fast != text::foldWithNormalizers(input))
        std::abort();
    // Folding must be idempotent, so text that is already folded can be folded again unchanged.
    if (Search::fold(folded) != folded) std::abort();

    // Input that is not valid UTF-8 is exempt here and in the hash check below.
    if (!text::canonicallyEqual(input, text::nfc(input)) && text::isValidUTF8(input)) std::abort();
    // Canonically equal strings must hash alike, or a hash table keyed on them would miss entries.
    if (text::CanonicalHash{}(input) != text::CanonicalHash{}(text::nfc(input)) && text::isValidUTF8(input))
        std::abort();
    const size_t count = text::graphemeCount(input);
    // Both ends count as boundaries, so "ab", with 2 graphemes, has 3.
    if (text::graphemeBoundaries(input).size() != count + 1) std::abort();
    if (text::prefixGraphemes(input, count) != input) std::abort();
    (void)text::trimWhitespaceAndLineBreaks(input);
    (void)text::upper(input);

    (void)Search::tokens(input);
    (void)ExplicitWords::isExplicit(input);

    if (const auto url = Url::parse(input)) {
        (void)url->resolve("../a?b#c");
        (void)url->isHTTPOrHTTPS();
    }
    // The input was the base above; here it is the reference, resolved against a fixed base.
    if (const auto base = Url::parse("http://example.com/a/b")) (void)base->resolve(input);

    const Station station({.id = "id",
                           .name = input,
                           .url = input,
                           .homepage = input,
                           .favicon = input,
                           .tags = {input, input + " x"},
                           .country = input,
                           .countryCode = input,
                           .languages = {input},
                           .codec = input});
    // Two tags went in; the initialiser may drop some but must not add any.
    if (station.tags.size() > 2) std::abort();
    (void)station.streamURL();
    (void)station.detailLine();
    return 0;
}
