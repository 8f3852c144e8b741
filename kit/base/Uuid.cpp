/*
 * Creates, reads, writes and hashes 128-bit identifiers held as 16 bytes. The text form puts the
 * bytes in array order, so Uuid::parse and Uuid::text undo each other except for letter case.
 */
#include "kit/base/Uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace tolvane {

namespace {

void fillRandom(uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::getrandom(out + done, size - done, 0);
        // A call may deliver fewer bytes than asked for; the loop then requests the rest.
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // A signal can interrupt the call before it delivers anything, which is worth a retry;
        // other failures go to the fallback below, which fills only what is still missing.
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (done == size) return;
    // getrandom is missing only on very old kernels; random_device still reads the kernel's pool.
    std::random_device device;
    for (; done < size; ++done) out[done] = static_cast<uint8_t>(device());
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHyphenPosition(size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

}  // namespace

Uuid Uuid::random() {
    Uuid u;
    fillRandom(u.bytes.data(), u.bytes.size());
    // Only the upper four bits are replaced: 0xAB becomes 0x4B.
    u.bytes[6] = static_cast<uint8_t>((u.bytes[6] & 0x0F) | 0x40);  // version 4
    u.bytes[8] = static_cast<uint8_t>((u.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return u;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // The fixed length keeps text[i + 1] below in range: digit pairs never straddle a hyphen
    // position, and the last pair sits at 34 and 35.
    if (text.size() != 36) return std::nullopt;
    Uuid u;
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        u.bytes[byte++] = static_cast<uint8_t>(high << 4 | low);
        i += 2;
    }
    return u;
}

std::string Uuid::text() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

}  // namespace tolvane

size_t std::hash<tolvane::Uuid>::operator()(const tolvane::Uuid& u) const noexcept {
    uint64_t a = 0, b = 0;
    std::memcpy(&a, u.bytes.data(), 8);
    std::memcpy(&b, u.bytes.data() + 8, 8);
    // Without the multiplication, identifiers whose two halves are equal would all hash to 0.
    return static_cast<size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL));
}
