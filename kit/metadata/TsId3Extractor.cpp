#include "kit/metadata/TsId3Extractor.h"

#include <algorithm>
#include <cstdlib>

namespace tolvane {

namespace {

constexpr uint8_t syncByte = 0x47;
constexpr uint8_t metadataStreamType = 0x15;
// The PES header before the tag: start code, stream id, length, flags and the optional fields.
constexpr size_t maxPesHeaderBytes = 9 + 255;
// Presentation times are 33-bit counts of a 90 kHz clock.
constexpr uint64_t ptsMask = (uint64_t{1} << 33) - 1;

// The PTS of a PES header that states one (the header's first optional field).
std::optional<uint64_t> ptsOf(const uint8_t* pes) {
    if ((pes[7] & 0x80) == 0 || pes[8] < 5) return std::nullopt;
    return (uint64_t{pes[9] & 0x0Eu} << 29) | (uint64_t{pes[10]} << 22) | (uint64_t{pes[11] & 0xFEu} << 14) |
           (uint64_t{pes[12]} << 7) | (pes[13] >> 1);
}

// The difference is taken modulo the wrap, so a stream crossing it keeps its order.
int64_t nanosecondsBetween(uint64_t from, uint64_t to) {
    int64_t ticks = static_cast<int64_t>((to - from) & ptsMask);
    if (ticks > static_cast<int64_t>(ptsMask / 2)) ticks -= static_cast<int64_t>(ptsMask + 1);
    const int64_t ns = std::llabs(ticks) * 100000 / 9;  // 1e9 / 90000, exact
    return ticks < 0 ? -ns : ns;
}

}  // namespace

std::vector<TsId3Extractor::TimedTag> TsId3Extractor::feed(const uint8_t* data, size_t size) {
    std::vector<Found> found;
    pending_.insert(pending_.end(), data, data + size);
    size_t i = 0;
    while (pending_.size() - i >= packetSize) {
        if (pending_[i] != syncByte) {
            ++i;  // lost sync: look for the next packet start
            continue;
        }
        readPacket(pending_.data() + i, found);
        i += packetSize;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(i));
    std::vector<TimedTag> tags;
    tags.reserve(found.size());
    for (Found& f : found) {
        std::optional<int64_t> offset;
        if (f.pts && firstMediaPts_) offset = nanosecondsBetween(*firstMediaPts_, *f.pts);
        tags.push_back({std::move(f.tag), offset});
    }
    return tags;
}

void TsId3Extractor::readPacket(const uint8_t* p, std::vector<Found>& tags) {
    const bool unitStart = (p[1] & 0x40) != 0;
    const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    const int adaptation = (p[3] >> 4) & 0x3;
    if (adaptation == 0 || adaptation == 2) return;  // no payload
    size_t offset = 4;
    if (adaptation == 3) offset += 1 + size_t{p[4]};
    if (offset >= packetSize) return;
    const uint8_t* payload = p + offset;
    const size_t payloadSize = packetSize - offset;

    if (pid == 0 || programMapPids_.count(pid) != 0) {
        if (!unitStart) return;  // program tables of radio streams fit in one packet
        const size_t pointer = payload[0];
        if (1 + pointer >= payloadSize) return;
        const uint8_t* section = payload + 1 + pointer;
        const size_t sectionSpace = payloadSize - 1 - pointer;
        if (pid == 0)
            readProgramAssociation(section, sectionSpace);
        else
            readProgramMap(section, sectionSpace);
        return;
    }

    if (unitStart && !firstMediaPts_) noteFirstMedia(payload, payloadSize);
    if (std::find(metadataPids_.begin(), metadataPids_.end(), pid) == metadataPids_.end()) return;
    if (unitStart) {
        finishPes(pid, tags);
        pes_[pid].assign(payload, payload + payloadSize);
    } else {
        auto it = pes_.find(pid);
        if (it == pes_.end() || it->second.empty()) return;  // joined in the middle of a packet
        // A tag larger than any song announcement is skipped up to the next unit start.
        if (it->second.size() + payloadSize > maxPesHeaderBytes + maxTagBytes) {
            it->second.clear();
            return;
        }
        it->second.insert(it->second.end(), payload, payload + payloadSize);
    }
    // A PES packet with a stated length is complete as soon as all of it is here.
    auto& pes = pes_[pid];
    if (pes.size() >= 6) {
        const size_t declared = (size_t{pes[4]} << 8) | pes[5];
        if (declared != 0 && pes.size() >= declared + 6) finishPes(pid, tags);
    }
}

// Tag times count from the first audio or video PES of the stream, on whichever PID it comes.
void TsId3Extractor::noteFirstMedia(const uint8_t* pes, size_t size) {
    if (size < 14 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1) return;
    if (pes[3] < 0xC0 || pes[3] > 0xEF) return;
    firstMediaPts_ = ptsOf(pes);
}

void TsId3Extractor::readProgramAssociation(const uint8_t* s, size_t size) {
    if (size < 8 || s[0] != 0x00) return;
    const size_t sectionLength = ((s[1] & 0x0F) << 8) | s[2];
    const size_t end = std::min(size, 3 + sectionLength);
    if (end < 4 + 8) return;
    // Entries run from byte 8 to the CRC (last four bytes).
    for (size_t i = 8; i + 4 <= end - 4; i += 4) {
        const uint16_t program = static_cast<uint16_t>((s[i] << 8) | s[i + 1]);
        const uint16_t pid = static_cast<uint16_t>(((s[i + 2] & 0x1F) << 8) | s[i + 3]);
        if (program != 0) programMapPids_.insert(pid);
    }
}

void TsId3Extractor::readProgramMap(const uint8_t* s, size_t size) {
    if (size < 12 || s[0] != 0x02) return;
    const size_t sectionLength = ((s[1] & 0x0F) << 8) | s[2];
    const size_t end = std::min(size, 3 + sectionLength);
    if (end < 12 + 4) return;
    const size_t programInfoLength = ((s[10] & 0x0F) << 8) | s[11];
    size_t i = 12 + programInfoLength;
    while (i + 5 <= end - 4) {
        const uint8_t streamType = s[i];
        const uint16_t pid = static_cast<uint16_t>(((s[i + 1] & 0x1F) << 8) | s[i + 2]);
        const size_t infoLength = ((s[i + 3] & 0x0F) << 8) | s[i + 4];
        if (streamType == metadataStreamType) followMetadataPid(pid);
        i += 5 + infoLength;
    }
}

void TsId3Extractor::followMetadataPid(uint16_t pid) {
    const auto known = std::find(metadataPids_.begin(), metadataPids_.end(), pid);
    if (known != metadataPids_.end()) {
        metadataPids_.erase(known);
    } else if (metadataPids_.size() == maxMetadataStreams) {
        pes_.erase(metadataPids_.front());
        metadataPids_.erase(metadataPids_.begin());
    }
    metadataPids_.push_back(pid);
}

void TsId3Extractor::finishPes(uint16_t pid, std::vector<Found>& tags) {
    auto it = pes_.find(pid);
    if (it == pes_.end()) return;
    std::vector<uint8_t> pes = std::move(it->second);
    it->second.clear();
    if (pes.size() < 9 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1) return;
    const uint8_t streamId = pes[3];
    size_t payloadStart = 6;
    // These stream ids carry no optional PES header.
    const bool bareHeader = streamId == 0xBC || streamId == 0xBE || streamId == 0xBF || streamId == 0xF0 ||
                            streamId == 0xF1 || streamId == 0xF2 || streamId == 0xF8 || streamId == 0xFF;
    std::optional<uint64_t> pts;
    if (!bareHeader) {
        payloadStart = 9 + size_t{pes[8]};
        if (pes.size() >= 14) pts = ptsOf(pes.data());
    }
    size_t payloadEnd = pes.size();
    const size_t declared = (size_t{pes[4]} << 8) | pes[5];
    if (declared != 0) payloadEnd = std::min(payloadEnd, declared + 6);
    if (payloadStart + 10 > payloadEnd) return;
    if (pes[payloadStart] != 'I' || pes[payloadStart + 1] != 'D' || pes[payloadStart + 2] != '3') return;
    // The tag's own size (synch-safe, plus the header and an optional footer) cuts off stuffing.
    const uint8_t* h = pes.data() + payloadStart;
    size_t tagSize = 10 + ((size_t{h[6]} & 0x7F) << 21 | (size_t{h[7]} & 0x7F) << 14 |
                           (size_t{h[8]} & 0x7F) << 7 | (size_t{h[9]} & 0x7F));
    if (h[5] & 0x10) tagSize += 10;
    if (tagSize > maxTagBytes) return;
    payloadEnd = std::min(payloadEnd, payloadStart + tagSize);
    tags.push_back({std::vector<uint8_t>(pes.begin() + static_cast<std::ptrdiff_t>(payloadStart),
                                         pes.begin() + static_cast<std::ptrdiff_t>(payloadEnd)),
                    pts});
}

}  // namespace tolvane
