#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tolvane {

// Finds the timed ID3 tags of an MPEG transport stream: it follows the program tables (PAT, PMT)
// to the elementary streams of type 0x15 (metadata carried in PES) and returns each such PES
// payload that is an ID3 tag, in stream order, with the time its own PES header gives it. Bytes
// may come in pieces of any size.
//
// The stream is outside data, so what it can make this hold is bounded: only the most recently
// announced few metadata streams are followed, and a tag larger than maxTagBytes is skipped.
class TsId3Extractor {
public:
    static constexpr size_t maxMetadataStreams = 4;
    static constexpr size_t maxTagBytes = 256 * 1024;

    struct TimedTag {
        std::vector<uint8_t> tag;
        // How far the tag lies behind the first audio or video of the stream, in nanoseconds
        // (negative when it comes before). None when its PES carries no time, or when no audio
        // or video started before the end of the piece the tag ended in.
        std::optional<int64_t> offsetNs;
    };

    std::vector<TimedTag> feed(const uint8_t* data, size_t size);

private:
    static constexpr size_t packetSize = 188;

    struct Found {
        std::vector<uint8_t> tag;
        std::optional<uint64_t> pts;
    };

    void readPacket(const uint8_t* packet, std::vector<Found>& tags);
    void noteFirstMedia(const uint8_t* payload, size_t size);
    void readProgramAssociation(const uint8_t* section, size_t size);
    void readProgramMap(const uint8_t* section, size_t size);
    void finishPes(uint16_t pid, std::vector<Found>& tags);

    std::vector<uint8_t> pending_;
    std::optional<uint64_t> firstMediaPts_;
    std::set<uint16_t> programMapPids_;
    void followMetadataPid(uint16_t pid);

    std::vector<uint16_t> metadataPids_;  // the most recently announced last
    std::map<uint16_t, std::vector<uint8_t>> pes_;
};

}  // namespace tolvane
