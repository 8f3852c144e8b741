#include "kit/metadata/IcyBlockReader.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {

// `interval` audio bytes, then each block (padded to 16) with its length byte; an empty text gives
// an empty block.
std::vector<uint8_t> icyStream(size_t interval, const std::vector<std::string>& blocks) {
    std::vector<uint8_t> out;
    for (const auto& text : blocks) {
        out.insert(out.end(), interval, uint8_t{0xAA});
        const size_t padded = (text.size() + 15) / 16 * 16;
        out.push_back(static_cast<uint8_t>(padded / 16));
        out.insert(out.end(), text.begin(), text.end());
        out.insert(out.end(), padded - text.size(), uint8_t{0});
    }
    return out;
}

}  // namespace

TEST(IcyBlockReader, BlocksComeOutWholeHoweverTheBytesAreCut) {
    const std::vector<std::string> texts{"StreamTitle='One';", "",
                                         "StreamTitle='Two - Three';StreamUrl='x';"};
    const auto bytes = icyStream(100, texts);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{100}, size_t{101}, bytes.size()}) {
        IcyBlockReader reader(100);
        std::vector<std::string> got;
        for (size_t i = 0; i < bytes.size(); i += piece) {
            auto blocks = reader.feed(bytes.data() + i, std::min(piece, bytes.size() - i));
            got.insert(got.end(), blocks.begin(), blocks.end());
        }
        EXPECT_EQ(got, (std::vector<std::string>{texts[0], texts[2]})) << piece;
    }
}

TEST(IcyBlockReader, DecodesUTF8AsItIsAndOtherBytesAsWindows1252) {
    EXPECT_EQ(IcyBlockReader::decode("Caf\xC3\xA9"), std::string("Café"));
    EXPECT_EQ(IcyBlockReader::decode("Caf\xE9"), std::string("Café"));
    EXPECT_EQ(IcyBlockReader::decode("\x80 \x9F\x81"), std::string("€ Ÿ\xC2\x81"));
    // An overlong form is not valid UTF-8.
    EXPECT_EQ(IcyBlockReader::decode("\xC0\xAF"), std::string("À¯"));
    EXPECT_EQ(IcyBlockReader::decode(std::string("A\0\0", 3)), std::string("A"));
}
