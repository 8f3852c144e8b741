#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace tolvane {

// Finds the timed ID3 tags of an MPEG transport stream: it follows the program tables (PAT, PMT)
// to the elementary streams of type 0x15 (metadata carried in PES) and returns each such PES
// payload that is an ID3 tag, in stream order. Bytes may come in pieces of any size.
//
// The stream is outside data, so what it can make this hold is bounded: only the most recently
// announced few metadata streams are followed, and a tag larger than maxTagBytes is skipped.
class TsId3Extractor {
public:
    static constexpr size_t maxMetadataStreams = 4;
    static constexpr size_t maxTagBytes = 256 * 1024;

    std::vector<std::vector<uint8_t>> feed(const uint8_t* data, size_t size);

private:
    static constexpr size_t packetSize = 188;

    void readPacket(const uint8_t* packet, std::vector<std::vector<uint8_t>>& tags);
    void readProgramAssociation(const uint8_t* section, size_t size);
    void readProgramMap(const uint8_t* section, size_t size);
    void finishPes(uint16_t pid, std::vector<std::vector<uint8_t>>& tags);

    std::vector<uint8_t> pending_;
    std::set<uint16_t> programMapPids_;
    void followMetadataPid(uint16_t pid);

    std::vector<uint16_t> metadataPids_;  // the most recently announced last
    std::map<uint16_t, std::vector<uint8_t>> pes_;
};

}  // namespace tolvane
