/*
 * Checks how playlist addresses are recognised and how stream addresses are read out of playlist
 * text. isPlaylist() looks at the address alone; urls() takes the content, in either the pls or
 * the m3u form, and returns the usable addresses in order. The same reading is tried on short
 * inline texts, one rule per row, and then on sample files. Results are compared as text, so the
 * spelling of an address has to survive.
 */
#include "kit/metadata/Playlist.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tolvane;
using namespace std::literals;

namespace {

// Reduces each Url to its text, so a failed comparison prints readable strings and upper-case
// letters in an address are not lost.
std::vector<std::string> texts(const std::vector<Url>& urls) {
    std::vector<std::string> out;
    for (const auto& u : urls) out.push_back(u.text);
    return out;
}

std::string readData(const std::string& name) {
    // Binary mode keeps carriage returns as they are in the file; a text-mode read may fold them
    // on some platforms and hide what the samples are meant to show.
    std::ifstream in(std::string(TOLVANE_TEST_DATA_DIR) + "/playlists/" + name, std::ios::binary);
    // Not fatal, because ASSERT_TRUE cannot be used in a function that returns a value. A file
    // that will not open is reported here and then read as empty text.
    EXPECT_TRUE(in) << name;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(Playlist, FixedLists) {
    EXPECT_EQ(std::vector<std::string_view>(Playlist::extensions.begin(), Playlist::extensions.end()),
              (std::vector<std::string_view>{"pls", "m3u"}));
    EXPECT_EQ(std::vector<std::string_view>(Playlist::schemes.begin(), Playlist::schemes.end()),
              (std::vector<std::string_view>{"http", "https"}));
}

TEST(Playlist, IsPlaylist) {
    struct Case {
        const char* url;
        bool playlist;
    };
    // Only the extension of the last path part counts, in any case. A ".pls" in the query, in the
    // fragment or in an earlier folder does not, and "m3u8" is a different extension from "m3u".
    const Case cases[] = {
        {"http://radio.example.org/listen.pls", true},
        {"http://radio.example.org/LISTEN.PLS", true},
        {"https://radio.example.org/a/b/listen.m3u", true},
        {"https://radio.example.org/listen.M3U?sid=1&x=.mp3", true},
        {"https://radio.example.org/listen.m3u#top", true},
        {"https://radio.example.org/listen.tar.pls", true},
        {"https://radio.example.org/live/master.m3u8", false},
        {"https://radio.example.org/stream", false},
        {"https://radio.example.org/stream.mp3", false},
        {"https://radio.example.org/stream.mp3?format=.pls", false},
        {"https://radio.example.org/stream#a.pls", false},
        {"https://radio.example.org/listen.pls/stream", false},
        {"https://radio.example.org", false},
        {"https://radio.example.org/listen.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto url = Url::parse(c.url);
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(url);
        EXPECT_EQ(Playlist::isPlaylist(*url), c.playlist);
    }
}

TEST(Playlist, UrlsOfTexts) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        // A view carries its own length, which the row with a NUL byte needs: its "sv" literal
        // keeps the text after the NUL, where a plain C string would end.
        std::string_view text;
        V expected;
    };
    const Case cases[] = {
        {"pls in order",
         "[playlist]\nNumberOfEntries=2\nFile1=http://a.example/1\nTitle1=One\nLength1=-1\n"
         "File2=https://b.example/2\nTitle2=Two\nLength2=-1\nVersion=2\n",
         V{"http://a.example/1", "https://b.example/2"}},
        {"pls key in any case, blanks trimmed", "FILE1 =  http://a.example/1 \t\nfile2=http://b.example/2",
         V{"http://a.example/1", "http://b.example/2"}},
        {"pls value after the first equals sign", "File1=http://a.example/?q=1&r=2",
         V{"http://a.example/?q=1&r=2"}},
        {"m3u", "#EXTM3U\n#EXTINF:-1,Radio\nhttp://a.example/live\n", V{"http://a.example/live"}},
        {"m3u crlf", "#EXTM3U\r\n#EXTINF:-1,Radio\r\nhttp://a.example/live\r\n", V{"http://a.example/live"}},
        {"m3u indented", " \t http://a.example/live\u3000\t", V{"http://a.example/live"}},
        {"every line break",
         "http://a.example/1\rhttp://a.example/2\vhttp://a.example/3\fhttp://a.example/4\u0085"
         "http://a.example/5\u2028http://a.example/6\u2029http://a.example/7\r\n\r\nhttp://a.example/8",
         V{"http://a.example/1", "http://a.example/2", "http://a.example/3", "http://a.example/4",
           "http://a.example/5", "http://a.example/6", "http://a.example/7", "http://a.example/8"}},
        {"byte-order mark", "\uFEFFhttp://a.example/live\n", V{"http://a.example/live"}},
        {"relative and other schemes skipped",
         "live.mp3\n/live.mp3\n//a.example/live\nfile:///tmp/a.mp3\nftp://a.example/a.mp3\nrtsp://a.example/"
         "live\n"
         "File1=relative.mp3\nFile2=mms://a.example/live",
         V{}},
        {"scheme in any case", "HTTPS://A.EXAMPLE/Live", V{"HTTPS://A.EXAMPLE/Live"}},
        {"m3u address with a query", "#EXTM3U\nhttp://a.example/live?sid=1&type=.mp3\n",
         V{"http://a.example/live?sid=1&type=.mp3"}},
        {"other keys skipped", "Title1=http://a.example/x\nurl=http://a.example/y\nLength1=-1\n", V{}},
        {"section and comments", "[playlist]\n# comment\n;File1=http://a.example/1\n", V{}},
        {"not a url", "http://a example/live\nhttp://\xFF.example/\nhttp://a.example/ok",
         V{"http://a.example/ok"}},
        {"duplicates stay", "http://a.example/1\nhttp://a.example/1",
         V{"http://a.example/1", "http://a.example/1"}},
        {"empty", "", V{}},
        {"blank lines only", "\n\r\n \t \n", V{}},
        {"comments only", "#EXTM3U\n#EXTINF:-1,Radio\n", V{}},
        {"NUL bytes", "http://a.example/1\0\nhttp://a.example/2"sv, V{"http://a.example/2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Order and repeats are part of the comparison: an address listed twice must come back
        // twice.
        EXPECT_EQ(texts(Playlist::urls(c.text)), c.expected);
    }
}

TEST(Playlist, UrlsOfFiles) {
    using V = std::vector<std::string>;
    struct Case {
        const char* file;
        V expected;
    };
    const Case cases[] = {
        {"crlf.pls",
         V{"https://ice1.stream.example.org/groove-128-mp3", "http://ice2.stream.example.org/groove-128-mp3",
           "https://ice3.stream.example.org/groove-128-aac?listening-from=pls"}},
        {"cr-bom-lowercase.pls", V{"http://198.51.100.7:8000/;", "http://198.51.100.7:8000/stream.mp3"}},
        {"extended.m3u",
         V{"http://jazz.stream.example.net/live.mp3", "https://backup.stream.example.net:8443/live.mp3"}},
        {"mixed-schemes.m3u",
         V{"HTTP://MEDIA.EXAMPLE.NET/Live.mp3", "https://media.example.net/live.mp3?sid=1&type=.mp3",
           "http://media.example.net/live.mp3", "http://media.example.net/live.mp3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The text from readData() is a temporary that lives until the end of this statement, and
        // texts() returns copies, so nothing compared here refers to freed memory.
        EXPECT_EQ(texts(Playlist::urls(readData(c.file))), c.expected);
    }
}
