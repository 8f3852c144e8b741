#include <gst/gst.h>
// After GLib: Qt's keyword macros would break its headers.
#include <QtTest>

#include <map>
#include <mutex>
#include <string>

#include "platform/media/GstMediaEngine.h"
#include "support/Peers.h"
#include "support/RecordingListener.h"
#include "support/SoundServer.h"

using namespace tolvane;
using testpeers::RecordingListener;
using Kind = RecordingListener::Report::Kind;

namespace {

// The GStreamer objects alive in this process by type, as GStreamer's leaks tracer lists them.
class LiveObjects {
public:
    static void install() {
        gst_debug_remove_log_function(gst_debug_log_default);
        gst_debug_add_log_function(collect, nullptr, nullptr);
        gst_debug_set_threshold_for_name("GST_TRACER", GST_LEVEL_TRACE);
    }

    static std::map<std::string, int> now() {
        std::map<std::string, int> counts;
        GList* tracers = gst_tracing_get_active_tracers();
        for (GList* l = tracers; l != nullptr; l = l->next) {
            if (std::string_view(G_OBJECT_TYPE_NAME(l->data)) != "GstLeaksTracer") continue;
            {
                std::lock_guard lock(mutex());
                target() = &counts;
            }
            g_signal_emit_by_name(l->data, "log-live-objects");
            std::lock_guard lock(mutex());
            target() = nullptr;
        }
        g_list_free_full(tracers, gst_object_unref);
        return counts;
    }

    // The types of which more are alive in `now` than in `before`.
    static QString grown(const std::map<std::string, int>& before, const std::map<std::string, int>& now) {
        QStringList more;
        for (const auto& [type, count] : now) {
            const auto was = before.find(type);
            const int wasCount = was == before.end() ? 0 : was->second;
            if (count > wasCount)
                more << QStringLiteral("%1 %2 → %3")
                            .arg(QString::fromStdString(type))
                            .arg(wasCount)
                            .arg(count);
        }
        return more.join(QStringLiteral(", "));
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::map<std::string, int>*& target() {
        static std::map<std::string, int>* t = nullptr;
        return t;
    }
    static void collect(GstDebugCategory* category, GstDebugLevel, const gchar*, const gchar*, gint, GObject*,
                        GstDebugMessage* message, gpointer) {
        if (std::string_view(gst_debug_category_get_name(category)) != "GST_TRACER") return;
        const std::string_view text = gst_debug_message_get(message);
        constexpr std::string_view key = "type-name=(string)";
        if (!text.starts_with("object-alive")) return;
        const size_t at = text.find(key);
        if (at == std::string_view::npos) return;
        const size_t from = at + key.size();
        const std::string type(text.substr(from, text.find(',', from) - from));
        std::lock_guard lock(mutex());
        if (target() != nullptr) ++(*target())[type];
    }
};

int entries(const char* folder) {
    return QDir(QString::fromLatin1(folder))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
        .size();
}
int descriptors() {
    return entries("/proc/self/fd");
}
int threads() {
    return entries("/proc/self/task");
}

}  // namespace

class GstMediaEngineLifetimeTest : public QObject {
    Q_OBJECT

    // The desktop's default output, as users have it.
    testpeers::SoundServer sound_;

private slots:
    void initTestCase() {
        qputenv("GST_TRACERS", "leaks");
        gst_init(nullptr, nullptr);
        LiveObjects::install();
        QVERIFY(sound_.start());
    }

    // Started, failed, paused and resumed: once a stream is closed, nothing of it survives.
    void closedStreamsLeaveNothingBehind() {
        testpeers::PythonPeer station;
        QVERIFY(station.start({"icy", testpeers::dataFile("tone.mp3"), "4096",
                               QString::fromLatin1(QByteArray("StreamTitle='A - B';").toHex())}));
        testpeers::PythonPeer missing;
        QVERIFY(missing.start({"status", "404"}));
        const QString refused = QStringLiteral("http://127.0.0.1:%1/stream").arg(testpeers::unusedPort());

        RecordingListener listener;
        GstMediaEngine engine;
        engine.setListener(&listener);
        const auto reportsOf = [&listener](int64_t token, Kind kind) {
            const auto all = listener.reports();
            return std::ranges::count_if(all,
                                         [&](const auto& r) { return r.token == token && r.kind == kind; });
        };
        const auto play = [&](int n) {
            const int64_t token = n + 1;
            switch (n % 4) {
                case 0:
                case 2:
                    engine.setItem(station.url().toStdString(), token);
                    engine.play();
                    QTRY_VERIFY_WITH_TIMEOUT(reportsOf(token, Kind::playing) == 1, 20000);
                    if (n % 4 == 2) {
                        engine.pause();
                        engine.play();
                        QTRY_VERIFY_WITH_TIMEOUT(reportsOf(token, Kind::playing) == 2, 20000);
                    }
                    break;
                case 1:
                    engine.setItem(missing.url().toStdString(), token);
                    engine.play();
                    QTRY_VERIFY_WITH_TIMEOUT(reportsOf(token, Kind::failed) == 1, 20000);
                    break;
                case 3:
                    engine.setItem(refused.toStdString(), token);
                    engine.play();
                    QTRY_VERIFY_WITH_TIMEOUT(reportsOf(token, Kind::failed) == 1, 20000);
                    break;
            }
        };

        // The first plays load what every later one shares.
        for (int n = 0; n < 4; ++n) {
            play(n);
            if (QTest::currentTestFailed()) return;
        }
        engine.setItem({}, 0);
        QTest::qWait(500);
        const int baseDescriptors = descriptors();
        const int baseThreads = threads();
        const auto baseObjects = LiveObjects::now();
        QVERIFY(!baseObjects.empty());

        for (int n = 4; n < 204; ++n) {
            play(n);
            if (QTest::currentTestFailed()) return;
        }
        engine.setItem({}, 0);

        QTRY_VERIFY2_WITH_TIMEOUT(
            descriptors() <= baseDescriptors,
            qPrintable(QStringLiteral("%1 descriptors, %2 before").arg(descriptors()).arg(baseDescriptors)),
            20000);
        // Idle threads of GStreamer's pools end within seconds.
        QTRY_VERIFY2_WITH_TIMEOUT(
            threads() <= baseThreads,
            qPrintable(QStringLiteral("%1 threads, %2 before").arg(threads()).arg(baseThreads)), 40000);
        QTRY_VERIFY2_WITH_TIMEOUT(LiveObjects::grown(baseObjects, LiveObjects::now()).isEmpty(),
                                  qPrintable(LiveObjects::grown(baseObjects, LiveObjects::now())), 20000);
    }
};

QTEST_GUILESS_MAIN(GstMediaEngineLifetimeTest)
#include "GstMediaEngineLifetime_test.moc"
