/*
 * Checks the judge that decides whether a playlist names only addresses that may be opened. Single
 * lines go through lineIsSafe(); whole playlists go through feed() in pieces and then finish(),
 * and both routes must give the same verdict. One bad line condemns the whole playlist.
 */
#include "kit/metadata/PlaylistReferenceCheck.h"

#include <gtest/gtest.h>

#include <string>

using namespace tolvane;

namespace {

struct Line {
    const char* what;
    // A std::string because some rows are put together at run time from very long parts.
    std::string line;
    bool safe;
};

// Stops at the first refusal; otherwise finish() has the last word, which matters when the text
// does not end in a line break. The piece size must not be 0, or the loop would never advance.
// substr() shortens the last piece by itself.
bool check(std::string_view playlist, size_t piece) {
    PlaylistReferenceCheck check;
    for (size_t i = 0; i < playlist.size(); i += piece)
        if (!check.feed(playlist.substr(i, piece))) return false;
    return check.finish();
}

}  // namespace

TEST(PlaylistReferenceCheck, JudgesEachLineByTheAddressesItNames) {
    // With the 21 characters in front of it this makes a line of 102421 bytes, which has to be
    // over the limit.
    const std::string longPath(100 * 1024, 'a');
    // As long as the limit itself, so the URI placed after it lies beyond what may be judged, and
    // the line must be refused for its length.
    const std::string padding(PlaylistReferenceCheck::maxLineBytes, 'x');
    const Line lines[] = {
        {"segment over http", "http://radio.example/seg1.ts", true},
        {"segment over https, upper-case scheme", "HTTPS://radio.example/seg1.ts", true},
        {"relative segment", "seg1.ts", true},
        {"relative path climbing out", "../../../../etc/passwd", true},
        {"absolute path", "/etc/passwd", true},
        {"network-path reference", "//radio.example/seg.ts", true},
        {"percent-encoded scheme stays a path", "file%3A///etc/passwd", true},
        {"percent-encoded letter stays a path", "%66ile:///etc/passwd", true},
        {"a colon after a slash stays a path", "a/seg:1.ts", true},
        {"a colon before any slash makes a scheme", "seg:1.ts", false},
        {"comment", "#EXTINF:2.0,Artist - Title: file:///x", true},
        {"key over https", "#EXT-X-KEY:METHOD=AES-128,URI=\"https://radio.example/key\"", true},
        {"relative key", "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x00", true},
        {"quoted comma in an https key", "#EXT-X-KEY:URI=\"https://radio.example/a,b\"", true},
        {"blank", "   \t", true},
        {"local file", "file:///etc/passwd", false},
        {"local file, upper case", "FILE:///etc/passwd", false},
        {"local file behind spaces", "  \tfile:///etc/passwd  ", false},
        {"local file behind a vertical tab", "\vfile:///etc/passwd", false},
        {"data address", "data:audio/mpeg;base64,AAAA", false},
        {"descriptor", "fd://0", false},
        {"other scheme", "smb://host/share/a.ts", false},
        {"http without its slashes", "http:seg.ts", false},
        {"key from a file", "#EXT-X-KEY:METHOD=AES-128,URI=\"file:///etc/passwd\"", false},
        {"key from a file behind spaces", "#EXT-X-KEY:METHOD=AES-128,URI=\" file:///etc/passwd\"", false},
        {"unquoted key from a file", "#EXT-X-KEY:METHOD=AES-128,URI=file:///etc/passwd", false},
        {"unquoted key from a file, last", "#EXT-X-KEY:URI=file:///etc/passwd,IV=0x00", false},
        {"quote after junk", "#EXT-X-KEY:METHOD=AES-128,URI=x\"file:///etc/passwd\"", false},
        {"init section from a file", "#EXT-X-MAP:URI=\"file:///tmp/init.mp4\"", false},
        {"rendition from data", "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"data:,x\"", false},
        {"second URI names a file", "#EXT-X-X:URI=\"a.ts\",URI=\"file:///x\"", false},
        {"line too long to judge whole", "http://radio.example/" + longPath, false},
        {"long line hiding a key from a file",
         "#EXT-X-KEY:METHOD=AES-128,X=\"" + padding + "\",URI=\"file:///etc/passwd\"", false},
    };
    for (const Line& l : lines) {
        EXPECT_EQ(PlaylistReferenceCheck::lineIsSafe(l.line), l.safe) << l.what;
        // The neighbouring lines are harmless, so the verdict on the playlist must equal the
        // verdict on the line.
        const std::string playlist = "#EXTM3U\n#EXTINF:2,\n" + l.line + "\n";
        EXPECT_EQ(check(playlist, playlist.size()), l.safe) << l.what;
    }
}

TEST(PlaylistReferenceCheck, SplitsLinesAtEitherBreakAndWhereverThePiecesEnd) {
    const std::string safe =
        "#EXTM3U\r\n#EXT-X-TARGETDURATION:3\r\n#EXTINF:2,\r\nseg1.ts\r\n#EXTINF:2,\nseg2.ts";
    // Pieces of 1 part each carriage return from its line feed. Pieces of 7 end the first one
    // right before such a pair.
    for (size_t piece : {size_t{1}, size_t{7}, safe.size()}) EXPECT_TRUE(check(safe, piece)) << piece;
    // A carriage return alone ends a line too, so nothing hides behind one in a tag line.
    const std::string behindReturn = "#EXTM3U\n#EXTINF:2,\rfile:///etc/passwd\n";
    const std::string lastLine = "#EXTM3U\n#EXTINF:2,\nfile:///etc/passwd";
    // Pieces of 5 cut the address after its "f", so the scheme is recognised only if the line is
    // kept across calls. 1000 is longer than either text and feeds it whole.
    for (size_t piece : {size_t{1}, size_t{5}, size_t{1000}}) {
        EXPECT_FALSE(check(behindReturn, piece)) << piece;
        EXPECT_FALSE(check(lastLine, piece)) << piece;
    }
}
