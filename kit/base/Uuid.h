#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// A 128-bit universally unique identifier.
struct Uuid {
    std::array<uint8_t, 16> bytes{};

    // A version-4 identifier from the system's random source.
    static Uuid random();
    // The 36-character hyphenated form, hex digits in either case; nothing for anything else.
    static std::optional<Uuid> parse(std::string_view text);
    // The 36-character hyphenated form in upper case.
    std::string text() const;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace tolvane

template <>
struct std::hash<tolvane::Uuid> {
    size_t operator()(const tolvane::Uuid& u) const noexcept;
};
