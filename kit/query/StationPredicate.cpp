/*
 * Compiles a filter once into number tables and bit masks, then tests stations against them.
 * TextIds numbers distinct texts from 0 upwards, and a compiled rule is a lookup by such a number.
 * A predicate either builds a small vocabulary from its own filter and tests whole stations, or is
 * compiled against a caller's vocabulary and tests StationFacts carrying numbers from it. Numbers
 * from a different vocabulary would point at the wrong entries.
 */
#include "kit/query/StationPredicate.h"

#include <string.h>  // memmem

#include <algorithm>

#include "kit/station/Codec.h"

namespace tolvane {

// The numbers' texts are views of the map's keys, so a copy takes views of its own.
TextIds::TextIds(const TextIds& other) : ids_(other.ids_), texts_(ids_.size()) {
    // Numbers run without gaps from 0 to size - 1, so every slot gets filled.
    for (const auto& [text, id] : ids_) texts_[id] = text;
}

TextIds& TextIds::operator=(const TextIds& other) {
    // The temporary copy builds its own views and is then moved in.
    if (this != &other) *this = TextIds(other);
    return *this;
}

uint32_t TextIds::add(std::string_view text) {
    const auto it = ids_.find(text);
    if (it != ids_.end()) return it->second;
    const auto id = static_cast<uint32_t>(ids_.size());
    const auto added = ids_.emplace(std::string(text), id).first;
    // The view must be of the stored key, not of the argument, whose characters may be gone after
    // the call.
    texts_.push_back(added->first);
    return id;
}

uint32_t TextIds::find(std::string_view text) const {
    const auto it = ids_.find(text);
    return it == ids_.end() ? none : it->second;
}

// An empty set leaves the rule inactive. A value the vocabulary lacks gets no mark, but the rule
// stays active, so a set of only unknown values marks nothing.
StationPredicate::Admitted::Admitted(const TextSet& set, const TextIds& vocabulary) : active(!set.empty()) {
    if (!active) return;
    ids.assign(vocabulary.size(), 0);
    for (const std::string& value : set) {
        const uint32_t id = vocabulary.find(value);
        if (id != TextIds::none) ids[id] = 1;
    }
}

// The vocabulary must be filled before compile, which sizes its tables by it. Its tags stay empty,
// so compileTagWords builds no masks and matches compares the tag words directly.
StationPredicate::StationPredicate(const StationFilter& filter) : ownVocabulary_(StationVocabulary{}) {
    for (const std::string& family : filter.codecs) ownVocabulary_->codecFamilies.add(family);
    for (const std::string& country : filter.countries) ownVocabulary_->countries.add(country);
    for (const std::string& language : filter.languages) ownVocabulary_->languages.add(language);
    compile(filter, *ownVocabulary_);
}

// Keeps no vocabulary, whereas matches(const Station&) reads ownVocabulary_; a predicate built
// here is meant for StationFacts.
StationPredicate::StationPredicate(const StationFilter& filter, const StationVocabulary& vocabulary) {
    compile(filter, vocabulary);
}

void StationPredicate::compile(const StationFilter& filter, const StationVocabulary& vocabulary) {
    tokens_ = Search::tokens(filter.text);
    // Longest token first, ties in typed order. The `tokensFound` argument of matches counts from
    // the front of this order.
    std::stable_sort(tokens_.begin(), tokens_.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    tags_.assign(filter.tags.begin(), filter.tags.end());
    anyTags_.assign(filter.anyTags.begin(), filter.anyTags.end());
    codecs_ = Admitted(filter.codecs, vocabulary.codecFamilies);
    countries_ = Admitted(filter.countries, vocabulary.countries);
    languages_ = Admitted(filter.languages, vocabulary.languages);
    compileTagWords(vocabulary.tags);
    minBitrate_ = filter.minBitrate;
    maxBitrate_ = filter.maxBitrate;
    httpsOnly_ = filter.httpsOnly;
    hlsOnly_ = filter.hlsOnly;
    workingOnly_ = filter.workingOnly;
    popularNow_ = filter.popularNow;
}

// Works out for every tag of the vocabulary which filter words it contains, one bit per word. More
// than 64 words do not fit; then tagWordBits_ stays empty and matches falls back to the texts.
void StationPredicate::compileTagWords(const TextIds& tags) {
    const size_t words = tags_.size() + anyTags_.size();
    if (words == 0 || words > 64 || tags.size() == 0) return;
    std::vector<std::string> nfcWords;
    for (const auto* list : {&tags_, &anyTags_})
        for (const std::string& word : *list)
            nfcWords.push_back(text::isASCII(word) ? word : text::nfc(word));
    tagWordBits_.assign(tags.size(), 0);
    std::string nfcTag;
    for (uint32_t id = 0; id < tags.size(); ++id) {
        std::string_view tag = tags.text(id);
        // NFC leaves ASCII unchanged, so only other tags are converted. nfcTag owns the characters
        // that `tag` views during the inner loop.
        if (!text::isASCII(tag)) tag = nfcTag = text::nfc(tag);
        for (size_t k = 0; k < words; ++k)
            if (Search::containsWordInNFC(nfcWords[k], tag)) tagWordBits_[id] |= uint64_t{1} << k;
    }
    // Shifting by 64 is undefined, hence the separate case. With two tags and three anyTags, the
    // required mask is 0b00011 and the other 0b11100.
    const auto lowBits = [](size_t n) { return n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; };
    requiredTagBits_ = lowBits(tags_.size());
    anyTagBits_ = lowBits(words) & ~requiredTagBits_;
}

bool StationPredicate::matches(const Station& s) const {
    const StationVocabulary& vocabulary = *ownVocabulary_;
    // Only what an active rule reads: the address and the codec family cost a parse each.
    std::vector<uint32_t> languages;
    if (languages_.active) {
        languages.reserve(s.languages.size());
        for (const std::string& l : s.languages) languages.push_back(vocabulary.languages.find(l));
    }
    // `tagIds` can stay empty, because a predicate with its own vocabulary has no tag masks to
    // look up.
    const StationFacts facts{
        .searchKey = s.searchKey(),
        .tags = s.tags,
        .tagIds = {},
        .languages = languages,
        .bitrate = s.bitrate,
        .clickTrend = s.clickTrend,
        .codecFamily = codecs_.active ? vocabulary.codecFamilies.find(Codec::family(s.codec)) : TextIds::none,
        .country = countries_.active ? vocabulary.countries.find(s.countryCode) : TextIds::none,
        .lastCheckOK = s.lastCheckOK,
        .https = httpsOnly_ && s.isHTTPS(),
        .hls = s.hls,
    };
    return matches(facts);
}

// All rules must hold, so the order affects only the cost: plain flags and numbers come before the
// text searches. The caller vouches that the first `tokensFound` tokens occur in the search key.
bool StationPredicate::matches(const StationFacts& s, size_t tokensFound) const {
    if (workingOnly_ && !s.lastCheckOK) return false;
    if (httpsOnly_ && !s.https) return false;
    if (hlsOnly_ && !s.hls) return false;
    if (popularNow_ && s.clickTrend <= 0) return false;
    if (minBitrate_ && s.bitrate < *minBitrate_) return false;
    // A station of unknown (0) bitrate fails any upper bound.
    if (maxBitrate_ && (s.bitrate == 0 || s.bitrate > *maxBitrate_)) return false;
    if (codecs_.active && !codecs_.admits(s.codecFamily)) return false;
    if (countries_.active && !countries_.admits(s.country)) return false;
    if (languages_.active && std::none_of(s.languages.begin(), s.languages.end(),
                                          [this](uint32_t id) { return languages_.admits(id); })) {
        return false;
    }
    for (size_t k = tokensFound; k < tokens_.size(); ++k) {
        const std::string& t = tokens_[k];
        if (memmem(s.searchKey.data(), s.searchKey.size(), t.data(), t.size()) == nullptr) return false;
    }
    if (!tagWordBits_.empty()) {
        // Bits are gathered over all tags, so required words may come from different ones: 0b01
        // and 0b10 together satisfy 0b11. A number beyond the table adds nothing.
        uint64_t carried = 0;
        for (const uint32_t id : s.tagIds)
            if (id < tagWordBits_.size()) carried |= tagWordBits_[id];
        return (carried & requiredTagBits_) == requiredTagBits_ &&
               (anyTags_.empty() || (carried & anyTagBits_) != 0);
    }
    const auto carries = [&s](const std::string& tag) { return Search::containsWord(tag, s.tags); };
    if (!std::all_of(tags_.begin(), tags_.end(), carries)) return false;
    return anyTags_.empty() || std::any_of(anyTags_.begin(), anyTags_.end(), carries);
}

}  // namespace tolvane
