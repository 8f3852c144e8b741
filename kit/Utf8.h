#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small UTF-8 scanning helpers for the parsers of outside text. They never read past the view.
namespace tolvane::utf8 {

inline constexpr char32_t invalid = 0xFFFFFFFF;

// Decodes the code point at s[i] and advances i past it. An ill-formed sequence (overlong,
// surrogate, beyond U+10FFFF, truncated) yields `invalid` and advances one byte.
inline char32_t next(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t len;
    char32_t cp;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return invalid;
    }
    if (s.size() - i < len) {
        ++i;
        return invalid;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return invalid;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return invalid;
    }
    i += len;
    return cp;
}

inline bool isValid(std::string_view s) {
    for (size_t i = 0; i < s.size();)
        if (next(s, i) == invalid) return false;
    return true;
}

inline void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Removes the code points for which `drop` is true from both ends, in one pass.
template <typename Pred>
std::string_view trim(std::string_view s, Pred drop) {
    size_t begin = 0;
    while (begin < s.size()) {
        size_t i = begin;
        if (!drop(next(s, i))) break;
        begin = i;
    }
    size_t end = begin;
    for (size_t i = begin; i < s.size();)
        if (!drop(next(s, i))) end = i;
    return s.substr(begin, end - begin);
}

}  // namespace tolvane::utf8
