#include "kit/base/NameCollator.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string_view>

namespace tolvane {

namespace {

std::unique_ptr<icu::Collator> makeNameCollator() {
    icu::Locale locale = icu::Locale::getDefault();
    // The C and POSIX locales name no language; ICU's collation for them is code point order,
    // capitals before every small letter, so they get the root locale's like any other.
    if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return nullptr;
    }
    // Secondary strength: case and width differences tie, accents do not.
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return U_SUCCESS(status) ? std::move(collator) : nullptr;
}

}  // namespace

NameCollator::NameCollator() : collator_(makeNameCollator()), buffer_(256) {}

NameCollator::~NameCollator() = default;

void NameCollator::appendSortKey(std::string_view name, std::string& keys) {
    if (!collator_) {
        keys.append(name);
        return;
    }
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), name.size()));
    int32_t length = collator_->getSortKey(u, buffer_.data(), static_cast<int32_t>(buffer_.size()));
    if (length > static_cast<int32_t>(buffer_.size())) {
        buffer_.resize(length);
        length = collator_->getSortKey(u, buffer_.data(), static_cast<int32_t>(buffer_.size()));
    }
    // Without the terminating zero byte.
    if (length > 0) keys.append(reinterpret_cast<const char*>(buffer_.data()), length - 1);
}

bool NameCollator::less(std::string_view a, std::string_view b) {
    left_.clear();
    right_.clear();
    appendSortKey(a, left_);
    appendSortKey(b, right_);
    return left_ < right_;
}

}  // namespace tolvane
