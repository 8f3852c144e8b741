#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Cuts the in-band metadata blocks out of an ICY byte stream: `interval` bytes of audio, one length
// byte (times 16), that many bytes of metadata text, then audio again. Each block with a
// StreamTitle key comes out whole, so that the text's own parser decides where a title ends.
class IcyBlockReader {
public:
    explicit IcyBlockReader(size_t interval) : interval_(interval), audioLeft_(interval) {}

    // Feeds the next bytes of the stream and returns the texts of the blocks completed by them that
    // carry a StreamTitle key. A block without one announces no song: the title parser takes a text
    // without the key whole as a title, which suits titles from elsewhere but would turn a block of
    // other keys (StreamUrl='...';) or of bytes that are no text at all into a song.
    std::vector<std::string> feed(const uint8_t* data, size_t size);

    // The block's bytes as UTF-8: taken as they are when they are valid UTF-8, else read as
    // Windows-1252. Trailing NUL padding is dropped.
    static std::string decode(std::string_view bytes);

private:
    enum class Phase { audio, length, text };
    size_t interval_;
    Phase phase_ = Phase::audio;
    size_t audioLeft_;
    size_t textLeft_ = 0;
    std::string block_;
};

}  // namespace tolvane
