#include <gst/gst.h>
// After GLib: Qt's keyword macros would break its headers.
#include <QtTest>

#include <chrono>
#include <mutex>

#include "platform/media/GstMediaEngine.h"
#include "support/Peers.h"
#include "support/RecordingListener.h"

using namespace tolvane;
using testpeers::RecordingListener;
using Kind = RecordingListener::Report::Kind;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Every buffer that reaches a fake sink of this process which signals its handoffs: when it was
// rendered (with sync=true, when it is heard) and how long it plays.
class SinkLog {
public:
    struct Buffer {
        Clock::time_point at;
        GstClockTime duration;
    };
    struct Gap {
        Clock::time_point from;
        Clock::time_point to;
    };

    SinkLog() {
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        signal_ = g_signal_lookup("handoff", G_OBJECT_TYPE(sink));
        gst_object_unref(gst_object_ref_sink(sink));
        hook_ = g_signal_add_emission_hook(signal_, 0, onHandoff, this, nullptr);
    }
    ~SinkLog() { g_signal_remove_emission_hook(signal_, hook_); }
    SinkLog(const SinkLog&) = delete;
    SinkLog& operator=(const SinkLog&) = delete;

    std::vector<Buffer> buffers() const {
        std::lock_guard lock(mutex_);
        return buffers_;
    }
    size_t countAfter(Clock::time_point moment) const {
        const auto all = buffers();
        return std::ranges::count_if(all, [&](const Buffer& b) { return b.at > moment; });
    }
    // Silences longer than `longest` between the first buffer and `until`.
    std::vector<Gap> gapsUntil(Clock::time_point until, milliseconds longest) const {
        std::vector<Gap> gaps;
        const auto all = buffers();
        for (size_t i = 1; i <= all.size(); ++i) {
            const Clock::time_point next = i < all.size() ? std::min(all[i].at, until) : until;
            if (next - all[i - 1].at > longest) gaps.push_back({all[i - 1].at, next});
            if (next == until) break;
        }
        return gaps;
    }
    GstClockTime playedDuration() const {
        GstClockTime total = 0;
        for (const Buffer& b : buffers())
            if (GST_CLOCK_TIME_IS_VALID(b.duration)) total += b.duration;
        return total;
    }

private:
    static gboolean onHandoff(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
        if (count < 2) return TRUE;
        auto* log = static_cast<SinkLog*>(data);
        auto* buffer = static_cast<GstBuffer*>(g_value_get_boxed(&values[1]));
        std::lock_guard lock(log->mutex_);
        log->buffers_.push_back({Clock::now(), buffer != nullptr ? GST_BUFFER_DURATION(buffer) : 0});
        return TRUE;
    }

    guint signal_ = 0;
    gulong hook_ = 0;
    mutable std::mutex mutex_;
    std::vector<Buffer> buffers_;
};

GstMediaEngine::Options loggedSinkOptions() {
    GstMediaEngine::Options options;
    options.audioSink = "fakesink sync=true signal-handoffs=true";
    return options;
}

qint64 msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<milliseconds>(to - from).count();
}

QString describe(const std::vector<SinkLog::Gap>& gaps, Clock::time_point start) {
    QStringList parts;
    for (const auto& gap : gaps)
        parts << QStringLiteral("%1 ms at %2 ms")
                     .arg(msBetween(gap.from, gap.to))
                     .arg(msBetween(start, gap.from));
    return parts.join(QStringLiteral(", "));
}

int playingReports(const RecordingListener& listener) {
    const auto reports = listener.reports();
    return static_cast<int>(
        std::ranges::count_if(reports, [](const auto& r) { return r.kind == Kind::playing; }));
}

// Far longer than the time between two buffers (26 ms of MP3), far shorter than a stall that is
// not absorbed (a second less the little audio the start holds).
constexpr milliseconds kGap{300};

// The engine playing the live stream through a stalling proxy, its sink and reports logged.
struct ProxiedPlayback {
    testpeers::PythonPeer proxy;
    SinkLog sink;
    RecordingListener listener;
    GstMediaEngine engine;
    Clock::time_point requested;

    explicit ProxiedPlayback(GstMediaEngine::Options options = loggedSinkOptions())
        : engine(std::move(options)) {}

    bool begin(const QStringList& proxyArguments) {
        if (!proxy.start(proxyArguments)) return false;
        engine.setListener(&listener);
        requested = Clock::now();
        engine.setItem(proxy.url(QStringLiteral("/live.mp3")).toStdString(), 1);
        engine.play();
        return true;
    }
};

}  // namespace

class GstMediaEngineStallsTest : public QObject {
    Q_OBJECT

    // A live stream without a burst on connect: the player holds only what arrived ahead of the
    // first audio, as with most stations.
    testpeers::Icecast icecast_;

    QStringList stallingProxy(double first, double period, double hold) const {
        return {QStringLiteral("stall"), QString::number(icecast_.port()), QString::number(first),
                QString::number(period), QString::number(hold)};
    }

private slots:
    void initTestCase() {
        gst_init(nullptr, nullptr);
        QVERIFY(icecast_.start(false));
    }

    // The network holds the stream back for a second every four seconds. The first stall drains
    // what the fast start held and the player waits for a longer buffer; from then on every stall
    // is absorbed and the listener hears no gap.
    void stallsAfterTheFirstAreNotHeard() {
        ProxiedPlayback playback;
        QVERIFY(playback.begin(stallingProxy(1, 4, 1)));
        QTRY_VERIFY_WITH_TIMEOUT(playback.listener.has(Kind::playing), 10000);
        // Stalls begin 1, 5, 9 and 13 s after the request; the last one has ended at 14 s.
        const Clock::time_point start = playback.requested;
        const Clock::time_point end = start + milliseconds(14500);
        QTest::qWait(static_cast<int>(msBetween(Clock::now(), end)));

        const auto gaps = playback.sink.gapsUntil(end, kGap);
        QVERIFY2(gaps.size() <= 1, qPrintable(describe(gaps, start)));
        if (!gaps.empty())
            QVERIFY2(gaps.front().to < start + milliseconds(5000), qPrintable(describe(gaps, start)));
        QVERIFY(!playback.listener.has(Kind::failed));
        QCOMPARE(playingReports(playback.listener), 1);
    }

    // A stream that is paused or replaced while the player waits for its buffer is gone for good:
    // when the network delivers again nothing plays and nothing is reported.
    void leavingAStallLeavesNothingRunning_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("paused") << false;
        QTest::newRow("replaced") << true;
    }
    void leavingAStallLeavesNothingRunning() {
        QFETCH(bool, replace);
        ProxiedPlayback playback;
        QVERIFY(playback.begin(stallingProxy(1, 100, 3)));
        QTRY_VERIFY_WITH_TIMEOUT(playback.listener.has(Kind::playing), 10000);
        // The audio has run dry in the stall.
        QTRY_VERIFY_WITH_TIMEOUT(!playback.sink.gapsUntil(Clock::now(), milliseconds(500)).empty(), 10000);
        const Clock::time_point left = Clock::now();
        QVERIFY(left < playback.requested + milliseconds(4000));
        if (replace)
            playback.engine.setItem(
                QStringLiteral("http://127.0.0.1:%1/").arg(testpeers::unusedPort()).toStdString(), 2);
        else
            playback.engine.pause();
        const size_t reports = playback.listener.reports().size();
        // The stall ends 4 s after the request; what the server sent meanwhile would play at once.
        QTest::qWait(static_cast<int>(msBetween(Clock::now(), playback.requested + milliseconds(6000))));
        QCOMPARE(playback.sink.countAfter(left + milliseconds(100)), size_t{0});
        QCOMPARE(playback.listener.reports().size(), reports);
    }

    // The connection breaks off while the player waits for its reserve, and the server refuses
    // every connection after: once the stream cannot be brought back, it fails with the server's
    // answer.
    void streamBrokenInAStallFails() {
        GstMediaEngine::Options options = loggedSinkOptions();
        options.firstRetry = milliseconds(500);
        options.recoveryWindow = milliseconds(3000);
        ProxiedPlayback playback(options);
        QVERIFY(
            playback.begin(stallingProxy(1, 100, 30) << QStringLiteral("2.5") << QStringLiteral("reset")));
        QTRY_VERIFY_WITH_TIMEOUT(playback.listener.has(Kind::playing), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(playback.listener.has(Kind::failed), 15000);
        QCOMPARE(QString::fromStdString(playback.listener.failure()),
                 QStringLiteral("The server answered 503 Service Unavailable."));
    }

    // A live stream that ends plays to its last sample, also when it ends while the player waits
    // for its reserve; then it is connected again and plays on, and nothing is reported.
    void liveStreamThatEndsPlaysToTheEndAndComesBack_data() {
        QTest::addColumn<double>("stallAt");  // seconds after the request
        QTest::newRow("ends while playing") << 100.0;
        QTest::newRow("ends while waiting for the reserve") << 1.0;
    }
    void liveStreamThatEndsPlaysToTheEndAndComesBack() {
        QFETCH(double, stallAt);
        ProxiedPlayback playback;
        // Each answer of the server ends 2.5 s after its request, with 2.5 s of audio sent.
        QVERIFY(playback.begin(stallingProxy(stallAt, 100, 1)
                               << QStringLiteral("2.5") << QStringLiteral("close")));
        QTRY_VERIFY_WITH_TIMEOUT(playback.listener.has(Kind::playing), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(playback.sink.playedDuration() >= 2 * GST_SECOND, 10000);
        // The second answer plays too.
        QTRY_VERIFY_WITH_TIMEOUT(playback.sink.playedDuration() >= 4 * GST_SECOND, 20000);
        QVERIFY(!playback.listener.has(Kind::failed));
        QCOMPARE(playingReports(playback.listener), 1);
    }

    // A recording (a file with a length) that ends has ended: it is not fetched again.
    void recordingThatEndsIsNotFetchedAgain() {
        QTemporaryDir folder;
        QVERIFY(QFile::copy(testpeers::dataFile("tone.mp3"), folder.filePath("tone.mp3")));
        testpeers::StaticHttpServer server;
        QVERIFY(server.start(folder.path()));
        SinkLog sink;
        RecordingListener listener;
        GstMediaEngine engine(loggedSinkOptions());
        engine.setListener(&listener);
        engine.setItem(server.url(QStringLiteral("tone.mp3")).toStdString(), 1);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::playing), 10000);
        // The file holds 2.04 s of audio; once it has played, a fetch again would play it again.
        QTRY_VERIFY_WITH_TIMEOUT(sink.playedDuration() >= 2000 * GST_MSECOND, 10000);
        QTest::qWait(3000);
        QVERIFY2(sink.playedDuration() < 2100 * GST_MSECOND,
                 qPrintable(QStringLiteral("%1 ms played").arg(sink.playedDuration() / GST_MSECOND)));
        QVERIFY(!listener.has(Kind::failed));
    }
};

QTEST_GUILESS_MAIN(GstMediaEngineStallsTest)
#include "GstMediaEngineStalls_test.moc"
