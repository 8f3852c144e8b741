/*
 * Reduces free-form codec text to a family name by testing the upper-cased text against patterns,
 * where the first match wins.
 */
#include "kit/station/Codec.h"

#include "kit/base/Text.h"

namespace tolvane::Codec {

std::string family(std::string_view codec) {
    std::string upper = text::upper(codec);
    const std::string_view u = upper;
    const auto contains = [&u](std::string_view part) { return u.find(part) != std::string_view::npos; };
    // Tested before plain AAC, since "AAC+" also starts with "AAC".
    if (u.starts_with("AAC+") || contains("HE-AAC")) return "AAC+";
    if (u.starts_with("AAC") || u == "MP4") return "AAC";
    if (u.starts_with("MP3") || u == "MPEG") return "MP3";
    // Goes ahead of OGG so that "OGG/OPUS" counts as OPUS.
    if (contains("OPUS")) return "OPUS";
    if (contains("OGG") || contains("VORBIS")) return "OGG";
    if (contains("FLAC")) return "FLAC";
    if (u.empty()) return "UNKNOWN";
    return upper;
}

}  // namespace tolvane::Codec
