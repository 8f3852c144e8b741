/*
 * Tests how a station gets from a play request to the audio engine, and what the app model tells
 * the user when it doesn't. The playback tests build a rig, call AppModel and then read three
 * records: the URLs the engine was started with, the HTTP requests the transport saw, and the
 * model's notice and library. Directory answers are scripted, while tests that depend on a real
 * transfer read playlists through libcurl from loopback servers. Playlist reads and click reports
 * finish later than the call that asked for them, so expected results are polled for, and results
 * that must not appear are checked after a fixed wait. A second test class calls the playlist
 * fetch directly, and main runs both classes and joins their results.
 */
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "LoopbackServer.h"
#include "app/AppModel.h"
#include "support/ModelRig.h"
#include "support/Stations.h"

using namespace tolvane;
using namespace std::chrono_literals;

namespace {
// Every rig here talks to a scripted directory and playlist server.
struct Rig : testpeers::ModelRig {
    // The transport has to be in place before make() builds the model. A test that needs another
    // one replaces this member first.
    Rig() { scripted = std::make_shared<testpeers::ScriptedTransport>(); }
};
}  // namespace
using Kind = Player::State::Kind;

// QTest passes table columns through the meta-type system, so addColumn and QFETCH of std::string
// need this. It has to stand at global scope, before the first use.
Q_DECLARE_METATYPE(std::string)

namespace {

// Sets both address fields, so only the given url decides what is played, whatever the helper
// filled in.
Station streamingAt(const std::string& id, const std::string& name, const std::string& url) {
    Station s = testpeers::station(id, name);
    s.url = url;
    s.urlResolved = "";
    return s;
}

// These texts start with a space because the tests put the station's name in front: "Alpha" +
// noStreamText. They are compared character by character, including the curly apostrophe.
const std::string removedText = " was removed from the station directory, so Tolvane doesn’t play it.";
const std::string noStreamText = " has no stream address Tolvane can play.";
const std::string didntStartText = " didn’t start. The station may be off the air right now.";
const std::string hiddenText =
    " didn’t play twice in a row, so it’s hidden. Hidden Stations in the sidebar brings it back.";

// Lets queued answers of worker threads arrive for a while.
void settle(int ms = 100) {
    // qWait keeps the event loop running, so calls queued to this thread are delivered. A plain
    // sleep would hold them back, and a check that nothing happened would pass for the wrong
    // reason.
    QTest::qWait(ms);
}

// The directory's requests are scripted; every other address is read from the loopback servers
// through libcurl, and how many of those reads are over is counted.
class LoopbackPlaylists : public testpeers::ScriptedTransport {
public:
    HTTPResponse data(const HTTPRequest& request, std::stop_token stop) override {
        // The path decides who answers: a URL containing "/json/" goes to the script, and
        // everything else, such as the playlist of a SlowPlaylist, goes over the network.
        if (request.url.find("/json/") != std::string::npos) return ScriptedTransport::data(request, stop);
        try {
            HTTPResponse response = curl_.data(request, stop);
            // Counted on both ways out, since a read given up through its stop token may end in an
            // exception. Were only answers counted, a test waiting for the read to end would run
            // into its timeout.
            ++ended;
            return response;
        } catch (...) {
            ++ended;
            throw;
        }
    }
    // Atomic because reads may end on worker threads while the test thread polls the count. It
    // rises before the caller has the response, so a test still has to let the model react after
    // seeing it.
    std::atomic<int> ended = 0;

private:
    CurlTransport curl_;
};

// A playlist on a loopback HTTP server that answers only once released; with `quickFirst` its
// first request is answered at once.
struct SlowPlaylist {
    testing::LoopbackServer server{testing::LoopbackServer::Scheme::http};
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex. Once set it stays set, so requests that come after the release are
    // answered without waiting.
    bool released = false;
    bool quickFirst = false;
    std::atomic<int> asked = 0;

    SlowPlaylist() {
        // The route is registered before the server starts, so no request can arrive ahead of it.
        server.routes().Get("/slow.pls", [this](const httplib::Request&, httplib::Response& res) {
            // The count rises before the wait, so a test can see that a request has arrived while
            // its answer is still held. With quickFirst the first request reads 0 and skips the
            // wait, and the second reads 1 and waits. Without it the first one waits already.
            if (asked++ > 0 || !quickFirst) {
                std::unique_lock lock(mutex);
                // The predicate covers a release that came before the wait began. The 60 seconds
                // are longer than the 20 the tests poll for, so a held answer can't slip out while
                // a test is still waiting, yet a handler never hangs for good.
                changed.wait_for(lock, std::chrono::seconds(60), [this] { return released; });
            }
            res.set_content("[playlist]\nFile1=http://127.0.0.1:9/live\n", "audio/x-scpls");
        });
        server.start();
    }
    // Before the server stops, or a waiting answer would keep it from stopping.
    ~SlowPlaylist() { release(); }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The stepping tests rely on favorites keeping the order given here, so the first station passed
// in is favorite number 1.
Library withFavorites(const std::vector<Station>& stations) {
    Library library;
    for (const Station& s : stations) library.addFavorite(s, std::nullopt, Date{});
    return library;
}

}  // namespace

// QTest runs each private slot as a test of its own, and a slot with the same name plus _data
// supplies its rows. Every test or row builds a fresh rig, so notices, libraries and logs don't
// carry over.
class AppModelPlaybackTest : public QObject {
    Q_OBJECT

private slots:
    void refusedPlaysPostTheirNoticeAndReportNothing_data() {
        QTest::addColumn<std::string>("url");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<std::string>("notice");
        // Being removed is checked ahead of the address: this station has neither a listing nor a
        // stream, and the notice must name the removal.
        QTest::newRow("removed, without an address") << std::string() << true << removedText;
        QTest::newRow("removed, playable") << std::string("https://s.example/live") << true << removedText;
        // An address of nothing but spaces counts as no address.
        QTest::newRow("no address") << std::string("  ") << false << noStreamText;
        QTest::newRow("rtmp") << std::string("rtmp://s.example/live") << false << noStreamText;
        QTest::newRow("mms") << std::string("mms://s.example/live") << false << noStreamText;
        QTest::newRow("no scheme") << std::string("s.example/live") << false << noStreamText;
    }
    void refusedPlaysPostTheirNoticeAndReportNothing() {
        QFETCH(std::string, url);
        QFETCH(bool, removed);
        QFETCH(std::string, notice);
        Rig rig;
        AppModel& m = rig.make(true);
        if (removed) m.editLibrary([](Library& l) { l.removed.insert("a"); });
        m.play(streamingAt("a", "Alpha", url));
        // Read straight after play(), with no waiting: a refusal is decided within the call
        // itself.
        QCOMPARE(m.notice(), std::optional<std::string>("Alpha" + notice));
        // Gives a start or a click report that was wrongly queued time to show up before the logs
        // are checked for being empty.
        settle();
        QVERIFY(rig.engineLog.items.empty());
        QVERIFY(rig.scripted->requests().empty());
        // A refused play doesn't use up a request number, so it can't displace a start that is
        // still under way.
        QCOMPARE(m.playRequest(), int64_t(0));
    }

    void capitalHTTPSIsPlayedAndReported() {
        Rig rig;
        AppModel& m = rig.make(true);
        m.play(streamingAt("a", "Alpha", "HTTPS://s.example/live"));
        // The scheme is recognized whatever its case, but the address reaches the engine exactly
        // as written, not in lower case.
        QCOMPARE(rig.startedURLs(), std::vector<std::string>{"HTTPS://s.example/live"});
        QCOMPARE(m.player().state().kind, Kind::connecting);
        QVERIFY(!m.notice());
        // The click report travels on its own after the start, hence the polling.
        QTRY_COMPARE(rig.scripted->count("/json/url/a"), 1);
    }

    void offlinePlayOnlyShowsTheStationAsPlaying() {
        Rig rig;
        // The first argument is persist, as in failuresInARowHideTheStation, and the last one puts
        // the model offline.
        AppModel& m = rig.make(true, std::nullopt, true);
        // Gives the player a song to lose. Without it the check that play() clears the song would
        // pass even if nothing were cleared.
        m.player().setSong(Song{});
        // A playlist address on purpose: online it would cause a read, so the empty request log
        // shows that offline mode skips that step as well as the engine and the report.
        m.play(streamingAt("a", "Alpha", "http://s.example/list.pls"));
        QCOMPARE(m.player().station()->id, std::string("a"));
        QCOMPARE(m.player().state().kind, Kind::playing);
        QVERIFY(!m.player().song());
        settle();
        QVERIFY(rig.engineLog.items.empty());
        QVERIFY(rig.scripted->requests().empty());
    }

    void theConnectingStationIsIgnoredButAPlayingOneRestarts() {
        Rig rig;
        AppModel& m = rig.make(true);
        const Station a = streamingAt("a", "Alpha", "http://s.example/a");
        m.play(a);
        // The first report must be in before the second play(), or a report seen later could
        // belong to either of them.
        QTRY_COMPARE(rig.scripted->count("/json/url/a"), 1);
        m.play(a);
        settle();
        QCOMPARE(rig.startedURLs().size(), size_t(1));
        QCOMPARE(rig.scripted->count("/json/url/a"), 1);

        rig.reportPlaying();
        QCOMPARE(m.player().state().kind, Kind::playing);
        // Once the station plays, the same call means a restart: a second engine start, the
        // connecting state again and a second click report.
        m.play(a);
        QCOMPARE(rig.startedURLs().size(), size_t(2));
        QCOMPARE(m.player().state().kind, Kind::connecting);
        QTRY_COMPARE(rig.scripted->count("/json/url/a"), 2);
    }

    void playlistAddressesAreResolvedFirst_data() {
        QTest::addColumn<std::string>("address");
        QTest::addColumn<std::string>("body");  // "-": the request fails
        QTest::addColumn<std::string>("played");
        const std::string pls = "[playlist]\nFile1=http://r.example/live\nFile2=http://r.example/other\n";
        QTest::newRow("PLS in capitals")
            << std::string("http://s.example/LIST.PLS") << pls << std::string("http://r.example/live");
        QTest::newRow("m3u") << std::string("https://s.example/a.m3u?x=1")
                             << std::string("#EXTM3U\nhttps://r.example/m3u\n")
                             << std::string("https://r.example/m3u");
        QTest::newRow("request fails") << std::string("http://s.example/a.pls") << std::string("-")
                                       << std::string("http://s.example/a.pls");
        QTest::newRow("no address inside")
            << std::string("http://s.example/a.pls") << std::string("[playlist]\nNumberOfEntries=0\n")
            << std::string("http://s.example/a.pls");
        // Shares its first letters with m3u, but the ending must match in full. The address goes
        // straight to the engine.
        QTest::newRow("m3u8 is a stream") << std::string("http://s.example/live.m3u8") << std::string("-")
                                          << std::string("http://s.example/live.m3u8");
    }
    void playlistAddressesAreResolvedFirst() {
        QFETCH(std::string, address);
        QFETCH(std::string, body);
        QFETCH(std::string, played);
        Rig rig;
        // An address without a scripted body fails, which is what the "-" rows need.
        if (body != "-") rig.scripted->bodies[address] = body;
        AppModel& m = rig.make(true);
        m.play(streamingAt("a", "Alpha", address));
        // When the read fails or holds no address, the playlist's own address is played, so such a
        // station still gets its chance. With several entries the first one wins: File1, not
        // File2.
        QTRY_COMPARE(rig.startedURLs(), std::vector<std::string>{played});
        QTRY_COMPARE(rig.scripted->count("/json/url/a"), 1);
        const auto requests = rig.scripted->requests();
        // The log also holds the click report, so the playlist's request is looked up by its
        // address.
        const auto read = std::find_if(requests.begin(), requests.end(),
                                       [&](const HTTPRequest& r) { return r.url == address; });
        if (address.ends_with("m3u8")) {
            QVERIFY(read == requests.end());
            return;
        }
        QVERIFY(read != requests.end());
        QCOMPARE(read->method, std::string("GET"));
        QCOMPARE(read->idleTimeout, std::chrono::milliseconds(10000));
        // The limit that bodiesUpToTheLimitAreRead tests from both sides: 255999 bytes pass and
        // 256000 don't. The two tests have to change together.
        QCOMPARE(read->maxBodyBytes, size_t(255999));
        using Header = std::pair<std::string, std::string>;
        QCOMPARE(read->headers,
                 std::vector<Header>{Header("User-Agent", RadioBrowserClient::defaultUserAgent())});
    }

    void theNewestPlayWins() {
        Rig rig;
        const std::string slowA = "http://a.example/a.pls", slowC = "http://c.example/c.pls";
        rig.scripted->bodies[slowA] = "[playlist]\nFile1=http://a.example/live\n";
        rig.scripted->bodies[slowC] = "[playlist]\nFile1=http://c.example/live\n";
        rig.scripted->bodies["http://d.example/d.pls"] = "[playlist]\nFile1=http://d.example/live\n";
        // Held requests get no answer until released, which lets the test decide that the older
        // playlist arrives last.
        rig.scripted->held = {slowA, slowC};
        AppModel& m = rig.make(true);

        // A slow playlist, then a direct stream.
        m.play(streamingAt("a", "A", slowA));
        m.play(streamingAt("b", "B", "http://b.example/live"));
        // No polling is needed, since a direct stream starts within play().
        QCOMPARE(rig.startedURLs(), std::vector<std::string>{"http://b.example/live"});
        rig.scripted->release(slowA);
        // Playlist A is in by now, but B was asked for later, so A's address must be dropped. A
        // start here would pull the listener away from the newer choice.
        settle(300);
        QCOMPARE(rig.startedURLs(), std::vector<std::string>{"http://b.example/live"});

        // A slow playlist, then a quick one.
        m.play(streamingAt("c", "C", slowC));
        m.play(streamingAt("d", "D", "http://d.example/d.pls"));
        // Two starts in all: b from the first half, then d. Only after d has started is C's
        // playlist let go, so C arrives as the outdated one.
        QTRY_COMPARE(rig.startedURLs().size(), size_t(2));
        rig.scripted->release(slowC);
        settle(300);
        QCOMPARE(rig.startedURLs(),
                 (std::vector<std::string>{"http://b.example/live", "http://d.example/live"}));
        QCOMPARE(m.player().station()->id, std::string("d"));
    }

    // Stop, hiding the station or its failure give up a start that waits for its playlist: nothing
    // starts when the playlist arrives afterwards.
    void aStartWaitingForItsPlaylistEndsWithStopHideOrFailure_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("starts");
        QTest::newRow("stop") << "stop" << false;
        QTest::newRow("hiding the station") << "hide" << false;
        QTest::newRow("its failure") << "failure" << false;
        QTest::newRow("hiding another station") << "hide other" << true;
    }
    void aStartWaitingForItsPlaylistEndsWithStopHideOrFailure() {
        QFETCH(QString, end);
        QFETCH(bool, starts);
        // Declared before the rig, so the server is still there while the rig is taken down at the
        // end of the test.
        SlowPlaylist slow;
        Rig rig;
        auto transport = std::make_shared<LoopbackPlaylists>();
        // Has to happen before make(), which hands the rig's transport to the model.
        rig.scripted = transport;
        AppModel& m = rig.make(true);
        const Station a = streamingAt("a", "Alpha", slow.server.url("/slow.pls"));
        const Station b = streamingAt("b", "Beta", "http://b.example/live");
        if (end == "failure") {
            // Alpha plays; a new start of it waits for its playlist when the playing stream fails.
            slow.quickFirst = true;
            m.play(a);
            QTRY_COMPARE_WITH_TIMEOUT(rig.startedURLs().size(), size_t(1), 20000);
            rig.reportPlaying();
        } else {
            // Beta plays while Alpha's playlist loads.
            m.play(b);
            rig.reportPlaying();
        }
        // In the failure case Alpha's playlist is read twice, once for the stream that plays and
        // once for the start that waits. The other cases read it once.
        const int reads = end == "failure" ? 2 : 1;
        m.play(a);
        // Waits until the request has reached the server. Ending the start any earlier could mean
        // that no read was under way, and the test would miss the case it is about.
        QTRY_COMPARE_WITH_TIMEOUT(slow.asked.load(), reads, 20000);
        // Is 1 in each case: Beta's start, or Alpha's first one in the failure case. The later
        // checks expect 2 if the waiting start survives, and still 1 if it was given up.
        const size_t startedBefore = rig.startedURLs().size();

        if (end == "stop")
            m.player().stop();
        else if (end == "hide")
            m.hideStation(a);
        else if (end == "hide other")
            m.hideStation(streamingAt("c", "Gamma", "http://c.example/live"));
        else
            rig.reportFailed();
        slow.release();

        // The read is over, answered or given up; a start it asks for is on its way by then.
        QTRY_COMPARE_WITH_TIMEOUT(transport->ended.load(), reads, 20000);
        settle(300);
        if (starts) {
            // Hiding Gamma concerns neither Beta nor the waiting Alpha, so Alpha's start goes
            // through with the address from the playlist.
            QCOMPARE(rig.startedURLs().size(), startedBefore + 1);
            QCOMPARE(rig.startedURLs().back(), std::string("http://127.0.0.1:9/live"));
            QCOMPARE(m.player().station()->id, std::string("a"));
            return;
        }
        QCOMPARE(rig.startedURLs().size(), startedBefore);
        if (end == "stop") {
            QCOMPARE(m.player().state().kind, Kind::idle);
        } else if (end == "hide") {
            // What played before goes on.
            QCOMPARE(m.player().station()->id, std::string("b"));
            QCOMPARE(m.player().state().kind, Kind::playing);
        } else {
            QCOMPARE(m.player().state().kind, Kind::failed);
        }
    }

    void failuresInARowHideTheStation_data() {
        QTest::addColumn<bool>("persist");
        QTest::addColumn<QString>("events");  // f: failed start, s: start
        QTest::addColumn<std::string>("lastNotice");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("fail") << true << "f" << didntStartText << false;
        QTest::newRow("fail, fail") << true << "ff" << hiddenText << true;
        // The start in between clears the count: 1, then 0, then 1 again, so the second failure
        // gets the plain notice and the station stays visible.
        QTest::newRow("fail, start, fail") << true << "fsf" << didntStartText << false;
        // Without persist a start clears no count.
        QTest::newRow("fail, start, fail, no persist") << false << "fsf" << hiddenText << true;
    }
    void failuresInARowHideTheStation() {
        QFETCH(bool, persist);
        QFETCH(QString, events);
        QFETCH(std::string, lastNotice);
        QFETCH(bool, hidden);
        Rig rig;
        AppModel& m = rig.make(persist);
        const Station a = streamingAt("a", "Alpha", "http://s.example/a");
        for (QChar event : events) {
            // play() ignores a station that is already connecting. Stopping first makes every
            // event in the row a fresh start.
            m.player().stop();
            m.play(a);
            if (event == u'f') {
                rig.reportFailed();
                QVERIFY(m.notice());
            } else {
                rig.reportPlaying();
            }
        }
        QCOMPARE(m.notice(), std::optional<std::string>("Alpha" + lastNotice));
        // The bool becomes the expected count, 1 for hidden and 0 for not hidden.
        QCOMPARE(m.library().hidden.count("a"), size_t(hidden));
        // A station enters the recents when it really starts, and only with persist: "fsf" leaves
        // one entry with it and none without, and "ff" leaves none either way.
        QCOMPARE(m.library().recents.size(), size_t(persist && events.contains(u's')));
    }

    // A failure of this machine (no audio output, no network) is told as such and not counted:
    // the station is never hidden for it, and it does not break a station's run of failures.
    void failuresOfThisMachineAreNotCountedAgainstTheStation_data() {
        QTest::addColumn<QString>("events");  // f: the station failed, m: this machine did
        QTest::addColumn<bool>("hidden");
        QTest::newRow("this machine, twice") << "mm" << false;
        QTest::newRow("station, this machine") << "fm" << false;
        // The count goes 1, still 1, then 2, so the third event hides the station. If a failure of
        // this machine reset the run, it would end at 1.
        QTest::newRow("station, this machine, station") << "fmf" << true;
    }
    void failuresOfThisMachineAreNotCountedAgainstTheStation() {
        QFETCH(QString, events);
        QFETCH(bool, hidden);
        Rig rig;
        AppModel& m = rig.make(true);
        const Station a = streamingAt("a", "Alpha", "http://s.example/a");
        for (QChar event : events) {
            m.player().stop();
            m.play(a);
            if (event == u'm')
                rig.reportFailed(FailureCause::thisMachine, "No audio output is available on this computer.");
            else
                rig.reportFailed();
        }
        // For a failure of this machine the notice carries the reason given, instead of the guess
        // that the station is off the air.
        if (events.endsWith(u'm'))
            QCOMPARE(m.notice(), std::optional<std::string>(
                                     "Alpha didn’t play. No audio output is available on this computer."));
        QCOMPARE(m.library().hidden.count("a"), size_t(hidden));
        const auto count = m.library().failures.find("a");
        // A station without an entry counts as 0 failures, as after "mm". Hiding doesn't clear the
        // count: "fmf" ends at 2.
        QCOMPARE(count == m.library().failures.end() ? 0 : count->second, int64_t(events.count(u'f')));
    }

    void aStationNameIsNeverATemplate() {
        Rig rig;
        AppModel& m = rig.make(true);
        // Holds the place markers that QString::arg fills in. If the name went into the text
        // before another value was filled in, its own %1 or %2 would be replaced.
        const Station odd = streamingAt("a", "50%2 off %1 FM", "mms://x");
        m.play(odd);
        QCOMPARE(m.notice(), std::optional<std::string>("50%2 off %1 FM" + noStreamText));
        // The reason holds a marker too. For a failure of the station the reason isn't shown, and
        // for this machine's failure below it must come out unchanged.
        m.handleFailed(odd, "%1");
        QCOMPARE(m.notice(), std::optional<std::string>("50%2 off %1 FM" + didntStartText));
        m.handleFailed(odd, "No network %1.", FailureCause::thisMachine);
        QCOMPARE(m.notice(), std::optional<std::string>("50%2 off %1 FM didn’t play. No network %1."));
    }

    void songsAreRecordedOnlyWithPersist() {
        for (bool persist : {true, false}) {
            Rig rig;
            AppModel& m = rig.make(persist);
            QSignalSpy changes(&m, &AppModel::libraryChanged);
            Song song;
            song.title = "Tune";
            const Station a = streamingAt("a", "Alpha", "http://s.example/a");
            m.handleSong(song, a);
            m.handleSong(song, a);  // a repeat is dropped but still counts as a change
            // One entry after two equal songs with persist, and none without it.
            QCOMPARE(m.library().history.size(), size_t(persist));
            QCOMPARE(changes.count(), persist ? 2 : 0);
        }
    }

    void steppingThroughFavoritesWrapsAndSkipsRemoved_data() {
        QTest::addColumn<std::string>("current");  // "": no station in the player
        QTest::addColumn<int>("step");
        QTest::addColumn<std::string>("played");
        // With no station in the player, stepping starts from an end of the list: forward takes
        // the first favorite, backward the last.
        QTest::newRow("next, nothing playing") << std::string() << 1 << std::string("a");
        QTest::newRow("previous, nothing playing") << std::string() << -1 << std::string("d");
        QTest::newRow("next after the last") << std::string("d") << 1 << std::string("a");
        QTest::newRow("previous before the first") << std::string("a") << -1 << std::string("d");
        // The list is a, b, c, d with b removed, so one step from a passes b and lands on c.
        QTest::newRow("next skips the removed") << std::string("a") << 1 << std::string("c");
        // A station that isn't a favorite has no place in the list, so it is treated like an empty
        // player.
        QTest::newRow("next from a stranger") << std::string("x") << 1 << std::string("a");
        QTest::newRow("previous from a stranger") << std::string("x") << -1 << std::string("d");
    }
    void steppingThroughFavoritesWrapsAndSkipsRemoved() {
        QFETCH(std::string, current);
        QFETCH(int, step);
        QFETCH(std::string, played);
        Rig rig;
        AppModel& m = rig.make(true);
        Library library =
            withFavorites({streamingAt("a", "A", "http://s/a"), streamingAt("b", "B", "http://s/b"),
                           streamingAt("c", "C", "http://s/c"), streamingAt("d", "D", "http://s/d")});
        library.removed.insert("b");
        m.setLibrary(library);
        // Puts a station in the player without starting it. The list compared below has just one
        // start, the one made by stepFavorite.
        if (!current.empty()) m.player().setStation(streamingAt(current, "Now", "http://s/" + current));
        m.stepFavorite(step);
        QCOMPARE(rig.startedURLs(), std::vector<std::string>{"http://s/" + played});
    }

    void steppingWithOnlyRemovedFavoritesDoesNothing() {
        Rig rig;
        AppModel& m = rig.make(true);
        Library library = withFavorites({streamingAt("a", "A", "http://s/a")});
        library.removed.insert("a");
        m.setLibrary(library);
        // With every favorite removed, the search for a playable one has to end after one round,
        // in both directions. It stays silent, unlike playing a removed station directly.
        m.stepFavorite(1);
        m.stepFavorite(-1);
        QVERIFY(rig.engineLog.items.empty());
        QVERIFY(!m.notice());
    }

    void playingTheNthFavorite() {
        Rig rig;
        AppModel& m = rig.make(true);
        Library library =
            withFavorites({streamingAt("a", "A", "http://s/a"), streamingAt("b", "B", "http://s/b")});
        library.removed.insert("b");
        m.setLibrary(library);
        // Favorites are numbered from 1. With two of them, 0 and 3 lie just outside the range and
        // do nothing, not even post a notice.
        m.playFavorite(0);
        m.playFavorite(3);
        QVERIFY(rig.engineLog.items.empty());
        m.playFavorite(1);
        QCOMPARE(rig.startedURLs(), std::vector<std::string>{"http://s/a"});
        m.playFavorite(2);  // not skipped: refused with the notice
        QCOMPARE(m.notice(), std::optional<std::string>("B" + removedText));
    }

    void togglePlayTogglesAnyStationInThePlayer() {
        Rig rig;
        AppModel& m = rig.make(true);
        const Station a = streamingAt("a", "Alpha", "http://s/a");
        m.play(a);
        rig.reportFailed();
        // Were it played again, the removal would refuse it with a notice.
        m.editLibrary([](Library& l) { l.removed.insert("a"); });
        // Clears the notice posted by the failure, so that any notice found after the toggle must
        // come from the toggle.
        m.setNotice(std::nullopt);
        m.togglePlay();
        QVERIFY(!m.notice());
        QCOMPARE(m.player().station()->id, std::string("a"));
    }

    // Playing again after a stop or a failure, from the window or the desktop's controls, reads a
    // station's playlist again: the player is never handed the playlist file itself.
    void aPlaylistStationPlayedAgainIsReadAgain_data() {
        QTest::addColumn<bool>("failedFirst");
        QTest::addColumn<bool>("fromTheDesktop");
        QTest::newRow("stopped, window") << false << false;
        QTest::newRow("stopped, desktop") << false << true;
        QTest::newRow("failed, window") << true << false;
        QTest::newRow("failed, desktop") << true << true;
    }
    void aPlaylistStationPlayedAgainIsReadAgain() {
        QFETCH(bool, failedFirst);
        QFETCH(bool, fromTheDesktop);
        Rig rig;
        const std::string list = "http://s.example/list.pls";
        rig.scripted->bodies[list] = "[playlist]\nFile1=http://r.example/live\n";
        AppModel& m = rig.make(true);
        m.play(streamingAt("a", "Alpha", list));
        QTRY_COMPARE(rig.startedURLs(), std::vector<std::string>{"http://r.example/live"});
        if (failedFirst)
            rig.reportFailed();
        else
            m.player().stop();
        // The playlist now names another server.
        rig.scripted->bodies[list] = "[playlist]\nFile1=http://r.example/moved\n";
        // Both ways in must lead back through the playlist. The desktop's command goes to the
        // player, not to the model, so the player needs the model's help to resolve the address.
        if (fromTheDesktop)
            m.player().handleRemoteCommand(MediaControls::RemoteCommand::play);
        else
            m.togglePlay();
        // The second entry can only come from a new read: an address remembered from the first one
        // would give "live" twice.
        QTRY_COMPARE(rig.startedURLs(),
                     (std::vector<std::string>{"http://r.example/live", "http://r.example/moved"}));
        QCOMPARE(m.player().state().kind, Kind::connecting);
    }

    void togglePlayWithoutAStationPlaysTheSelectionOrTheFirstFavorite() {
        Rig rig;
        AppModel& m = rig.make(true);
        // Nothing at all: the player's toggle, which has nothing to play.
        m.togglePlay();
        QVERIFY(rig.engineLog.items.empty());
        QVERIFY(!m.player().station());

        m.setLibrary(
            withFavorites({streamingAt("f", "F", "http://s/f"), streamingAt("g", "G", "http://s/g")}));
        m.togglePlay();
        QCOMPARE(rig.startedURLs(), std::vector<std::string>{"http://s/f"});

        m.player().stop();
        // Stopping leaves the station in the player, and toggling would then play that station
        // again. The selection matters only once the player is empty.
        m.player().setStation(std::nullopt);
        // Selects the second favorite, so the result tells the selection apart from the fallback
        // to the first favorite, f.
        m.setSelection({"g"});
        m.togglePlay();
        QCOMPARE(rig.startedURLs().back(), std::string("http://s/g"));
    }
};

// The playlist read itself, against a server on the loopback interface.
class PlaylistReadTest : public QObject {
    Q_OBJECT

    static std::string m3uOfSize(size_t size, const std::string& entry) {
        // The filler forms one comment line that playlist parsing skips, and the entry comes last,
        // so a body cut short would lose it. For 255999 bytes and the 21-character entry used
        // below, the filler is 255999 - 9 - 23 = 255967 characters. The size must cover head and
        // tail, or the unsigned subtraction wraps.
        std::string head = "#EXTM3U\n#";
        std::string tail = "\n" + entry + "\n";
        return head + std::string(size - head.size() - tail.size(), 'x') + tail;
    }

private slots:
    void bodiesUpToTheLimitAreRead() {
        testing::LoopbackServer server(testing::LoopbackServer::Scheme::http);
        const std::string entry = "http://r.example/live";
        server.routes().Get("/small.m3u", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(m3uOfSize(255999, entry), "audio/x-mpegurl");
        });
        server.routes().Get("/large.m3u", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(m3uOfSize(256000, entry), "audio/x-mpegurl");
        });
        // The status doesn't matter as long as the body is a playlist: its address is used even
        // with a 404.
        server.routes().Get("/missing.pls", [&](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("[playlist]\nFile1=http://r.example/404\n", "text/plain");
        });
        // The byte e9 alone isn't valid UTF-8. The body is then read as Latin-1, and the address
        // comes back with the same letter as the UTF-8 bytes c3 a9.
        server.routes().Get("/latin1.pls", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content("[playlist]\nTitle1=Caf\xe9\nFile1=http://r.example/caf\xe9\n", "text/plain");
        });
        std::string agent;
        server.routes().Get("/agent.pls", [&](const httplib::Request& req, httplib::Response& res) {
            agent = req.get_header_value("User-Agent");
            res.set_content("[playlist]\nFile1=http://r.example/agent\n", "text/plain");
        });
        server.start();
        CurlTransport transport;
        const auto read = [&](const char* path) {
            // Turns a missing answer into a text, so a failed comparison prints it. The
            // dereference relies on the loopback server's URLs being parseable.
            std::optional<Url> answer =
                AppModel::fetchPlaylist(transport, *Url::parse(server.url(path)), "Agent/1.0");
            return answer ? answer->text : std::string("(none)");
        };
        QCOMPARE(read("/small.m3u"), entry);
        QCOMPARE(read("/large.m3u"), std::string("(none)"));
        QCOMPARE(read("/missing.pls"), std::string("http://r.example/404"));
        QCOMPARE(read("/latin1.pls"), std::string("http://r.example/caf\xc3\xa9"));
        QCOMPARE(read("/agent.pls"), std::string("http://r.example/agent"));
        QCOMPARE(agent, std::string("Agent/1.0"));
    }

    void aMovedPlaylistIsFollowedUnlessItLeavesHTTPS() {
        testing::LoopbackServer plain(testing::LoopbackServer::Scheme::http);
        testing::LoopbackServer secure;
        for (testing::LoopbackServer* server : {&plain, &secure}) {
            // Captures the pointer by value, because the loop variable is gone when a request
            // comes in. Each server names its own scheme in the entry, so the answer tells which
            // one delivered the list in the end.
            server->routes().Get("/list.pls", [server](const httplib::Request&, httplib::Response& res) {
                const std::string scheme = server->url("").substr(0, server->url("").find(':'));
                res.set_content("[playlist]\nFile1=http://r.example/" + scheme + "\n", "audio/x-scpls");
            });
        }
        for (testing::LoopbackServer* server : {&plain, &secure}) {
            server->routes().Get("/moved-to-plain.pls", [&](const httplib::Request&, httplib::Response& res) {
                // The target is built when the request arrives, at which time both servers are
                // running.
                res.set_redirect(plain.url("/list.pls"), 301);
            });
            server->routes().Get("/moved-to-secure.pls",
                                 [&](const httplib::Request&, httplib::Response& res) {
                                     res.set_redirect(secure.url("/list.pls"), 302);
                                 });
        }
        plain.start();
        secure.start();
        // The client has to know the test authority, or the reads from the TLS server would fail
        // on its certificate and "(none)" would prove nothing about redirects.
        CurlTransport transport({.caFile = testing::TestCertificateAuthority::shared().caFile()});
        const auto read = [&](const std::string& url) {
            std::optional<Url> answer = AppModel::fetchPlaylist(transport, *Url::parse(url), "Agent/1.0");
            return answer ? answer->text : std::string("(none)");
        };
        QCOMPARE(read(plain.url("/moved-to-plain.pls")), std::string("http://r.example/http"));
        QCOMPARE(read(plain.url("/moved-to-secure.pls")), std::string("http://r.example/https"));
        QCOMPARE(read(secure.url("/moved-to-secure.pls")), std::string("http://r.example/https"));
        // The one refused direction: a list asked for over HTTPS must not be delivered over plain
        // HTTP. The read gives no address at all, rather than an error page's contents.
        QCOMPARE(read(secure.url("/moved-to-plain.pls")), std::string("(none)"));
    }

    void anEndlessBodyIsCutOffAtTheLimit() {
        testing::LoopbackServer server(testing::LoopbackServer::Scheme::http);
        // Written on the server's thread and read by the test, hence atomic.
        std::atomic<size_t> sent = 0;
        server.routes().Get("/radio.pls", [&](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("audio/mpeg", [&](size_t, httplib::DataSink& sink) {
                // Contains no line break, so however much is read, there is never a playlist entry
                // in it.
                const std::string chunk(16384, '\x55');
                // Far more than any buffer on the way; the client gives up long before.
                if (sent > 512u * 1024 * 1024) return false;
                // The write fails once the client has closed the connection, and returning false
                // ends the response. This is the expected way out.
                if (!sink.write(chunk.data(), chunk.size())) return false;
                sent += chunk.size();
                return true;
            });
        });
        server.start();
        CurlTransport transport;
        const std::optional<Url> answer =
            AppModel::fetchPlaylist(transport, *Url::parse(server.url("/radio.pls")), "Agent/1.0");
        QVERIFY(!answer);
        // What the server managed to push is the limit plus what the sockets buffer.
        QVERIFY2(sent < 16u * 1024 * 1024, std::to_string(sent.load()).c_str());
    }
};

// The application object must exist before any test waits, since queued calls and timers need its
// event loop. Each qExec returns 0 when all its tests pass, and joining the results with OR keeps
// a failure in the first class from being lost when the second passes.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        AppModelPlaybackTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        PlaylistReadTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "AppModelPlayback_test.moc"
