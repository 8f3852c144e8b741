/*
 * Checks which audio output the engine plays on, with a fake device in place of real speakers. A
 * static plugin registers a device provider whose probe lists one device, and that device builds a
 * fakesink when it is asked for an element. The callbacks and the tests share three atomics: the
 * tests clear speakersPlugged to make the device vanish, and read the counters to see whether
 * audio reached it. The counters are never reset, so later checks compare with a value read just
 * before.
 */
#include <gst/gst.h>
// After GLib: Qt's keyword macros would break its headers.
#include <QtTest>

#include <atomic>

#include "platform/media/GstMediaEngine.h"
#include "support/EngineOptions.h"
#include "support/Peers.h"
#include "support/RecordingListener.h"

using namespace tolvane;
using Kind = testpeers::RecordingListener::Report::Kind;

// A device provider of our own with one audio output, "Test Speakers", which can be unplugged;
// its sink is a fake sink that keeps real time and counts the buffers it plays.
namespace {

std::atomic<int> sinksMade{0};
// Atomic because the handoff callback runs on a GStreamer streaming thread while the test thread
// reads the count.
std::atomic<int> buffersOnSpeakers{0};
std::atomic<bool> speakersPlugged{true};

void onSpeakersBuffer(GstElement*, GstBuffer*, GstPad*, gpointer) {
    ++buffersOnSpeakers;
}

// GObject casts between an instance and its parent by address, so parent has to stay the first
// member; the class struct follows the same rule.
struct FakeOutput {
    GstDevice parent;
};
struct FakeOutputClass {
    GstDeviceClass parentClass;
};
// The macro defines fake_output_get_type() and expects fake_output_init and fake_output_class_init
// under exactly these names.
G_DEFINE_TYPE(FakeOutput, fake_output, GST_TYPE_DEVICE)

GstElement* fakeOutputSink(GstDevice*, const gchar* name) {
    GstElement* sink = gst_element_factory_make("fakesink", name);
    // With sync the sink renders a buffer at its clock time instead of at once. Without
    // signal-handoffs it would emit no handoff, and the count would stay at 0.
    g_object_set(sink, "sync", TRUE, "signal-handoffs", TRUE, nullptr);
    g_signal_connect(sink, "handoff", G_CALLBACK(onSpeakersBuffer), nullptr);
    ++sinksMade;
    return sink;
}
void fake_output_class_init(FakeOutputClass* klass) {
    GST_DEVICE_CLASS(klass)->create_element = fakeOutputSink;
}
void fake_output_init(FakeOutput*) {}

struct FakeOutputs {
    GstDeviceProvider parent;
};
struct FakeOutputsClass {
    GstDeviceProviderClass parentClass;
};
G_DEFINE_TYPE(FakeOutputs, fake_outputs, GST_TYPE_DEVICE_PROVIDER)

GList* probeFakeOutputs(GstDeviceProvider*) {
    // A null GList is the empty list: unplugged speakers make the probe succeed with no devices.
    if (!speakersPlugged) return nullptr;
    GstCaps* caps = gst_caps_new_any();
    auto* device =
        static_cast<GstDevice*>(g_object_new(fake_output_get_type(), "display-name", "Test Speakers",
                                             "device-class", "Audio/Sink", "caps", caps, nullptr));
    // The device's caps property holds its own reference, so the one made here is released.
    gst_caps_unref(caps);
    return g_list_append(nullptr, device);
}
void fake_outputs_class_init(FakeOutputsClass* klass) {
    GST_DEVICE_PROVIDER_CLASS(klass)->probe = probeFakeOutputs;
    gst_device_provider_class_set_static_metadata(GST_DEVICE_PROVIDER_CLASS(klass), "Test outputs",
                                                  "Sink/Audio", "One fake audio output", "Tolvane");
}
void fake_outputs_init(FakeOutputs*) {}

// Runs as the plugin's init function inside gst_plugin_register_static(); returning FALSE makes
// that call fail, and with it initTestCase().
gboolean registerFakeOutputs(GstPlugin* plugin) {
    return gst_device_provider_register(plugin, "tolvanetestoutputs", GST_RANK_PRIMARY,
                                        fake_outputs_get_type());
}

bool lists(const std::vector<MediaEngine::AudioOutput>& outputs, const std::string& name) {
    return std::ranges::any_of(outputs, [&](const auto& o) { return o.name == name; });
}

}  // namespace

class GstMediaEngineOutputsTest : public QObject {
    Q_OBJECT

private slots:
    // A test that ended early leaves the speakers plugged in for the next.
    void init() { speakersPlugged = true; }

    void initTestCase() {
        gst_init(nullptr, nullptr);
        QVERIFY(gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "tolvanetestoutputs",
                                           "Fake audio outputs", registerFakeOutputs, "1.0", "LGPL",
                                           "tolvane", "tolvane", "https://example.invalid/"));
    }

    void outputsAreListedWithStableIdentifiers() {
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        const auto outputs = engine.audioOutputs();
        QVERIFY(lists(outputs, "Test Speakers"));
        const auto again = engine.audioOutputs();
        QCOMPARE(again, outputs);
        // An empty identifier stands for the default output in setAudioOutput(), so no listed
        // output may have one.
        for (const auto& output : outputs) QVERIFY(!output.id.empty());
    }

    void aPlayingStreamMovesToTheChosenOutputAndBack() {
        testpeers::Icecast icecast;
        QVERIFY(icecast.start(false));
        testpeers::RecordingListener listener;
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        engine.setListener(&listener);
        const auto outputs = engine.audioOutputs();
        const auto speakers =
            std::ranges::find_if(outputs, [](const auto& o) { return o.name == "Test Speakers"; });
        QVERIFY(speakers != outputs.end());
        // Counts the reports, since has() stays true from the first one on and would not show a
        // restart.
        const auto playingReports = [&] { return listener.count(Kind::playing); };

        engine.setItem(icecast.streamUrl().toStdString(), 3);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::playing), 15000);
        // Zero can be expected here because Qt Test runs the slots in order and nothing before
        // this one plays a stream.
        QCOMPARE(buffersOnSpeakers.load(), 0);

        // Chosen while playing: the stream starts again on the new output and plays there.
        engine.setAudioOutput(speakers->id);
        QTRY_VERIFY_WITH_TIMEOUT(playingReports() == 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(buffersOnSpeakers > 0, 15000);
        QVERIFY(!listener.has(Kind::failed));

        // Paused and played again: still the chosen output.
        engine.pause();
        // Read after the pause, so that buffers played before it cannot satisfy the last wait
        // below.
        const int beforeResume = buffersOnSpeakers;
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(playingReports() == 3, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(buffersOnSpeakers > beforeResume, 15000);

        // Back to the default output, and an identifier that is not listed means the default too.
        for (const char* id : {"", "nosuchsink:gone"}) {
            // Each pass expects one more start: the count goes from 3 to 4 for the empty
            // identifier and from 4 to 5 for the unknown one, although the second pass moves from
            // default to default.
            const size_t before = playingReports();
            engine.setAudioOutput(id);
            QTRY_VERIFY_WITH_TIMEOUT(playingReports() == before + 1, 15000);
            const int onSpeakers = buffersOnSpeakers;
            QTest::qWait(500);
            QCOMPARE(buffersOnSpeakers.load(), onSpeakers);
        }
        QVERIFY(!listener.has(Kind::failed));
        engine.setItem({}, 4);
    }

    // The chosen output is unplugged: the stream plays on the default output, and on the chosen
    // one again once it is back.
    void aMissingChosenOutputPlaysOnTheDefaultUntilItIsBack() {
        testpeers::Icecast icecast;
        QVERIFY(icecast.start(false));
        testpeers::RecordingListener listener;
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        engine.setListener(&listener);
        const auto outputs = engine.audioOutputs();
        QVERIFY(lists(outputs, "Test Speakers"));
        engine.setAudioOutput(
            std::ranges::find_if(outputs, [](const auto& o) { return o.name == "Test Speakers"; })->id);

        // Unplugged only after the choice, as the identifier is taken from a list that has to
        // contain the device.
        speakersPlugged = false;
        const int onSpeakers = buffersOnSpeakers;
        engine.setItem(icecast.streamUrl().toStdString(), 1);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(listener.has(Kind::playing), 15000);
        QTest::qWait(500);
        QCOMPARE(buffersOnSpeakers.load(), onSpeakers);
        QVERIFY(!listener.has(Kind::failed));

        speakersPlugged = true;
        // The speakers are back before this new item starts; the test does not ask a stream
        // already running to move to them.
        engine.setItem(icecast.streamUrl().toStdString(), 2);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(buffersOnSpeakers > onSpeakers, 15000);
        QVERIFY(!listener.has(Kind::failed));
        engine.setItem({}, 3);
    }

    void choosingWhilePausedStartsNothing() {
        testpeers::RecordingListener listener;
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        engine.setListener(&listener);
        const auto outputs = engine.audioOutputs();
        QVERIFY(lists(outputs, "Test Speakers"));
        const int before = sinksMade;
        // play() is never called, so neither a sink nor a report, not even a failed one for this
        // address, may come of the two calls.
        engine.setItem("http://127.0.0.1:9/never", 1);
        engine.setAudioOutput(outputs.front().id);
        QTest::qWait(200);
        QCOMPARE(sinksMade.load(), before);
        QVERIFY(listener.reports().empty());
    }
};

QTEST_GUILESS_MAIN(GstMediaEngineOutputsTest)
#include "GstMediaEngineOutputs_test.moc"
