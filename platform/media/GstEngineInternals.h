// What the GStreamer engine's files share: the stream of one start and the helpers that build and
// watch its pipeline. Not for use outside platform/media.
#pragma once

#include <gio/gio.h>
#include <gst/gst.h>
// After GLib: Qt's keyword macros would break its headers.
#include <QLoggingCategory>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "FailureDescription.h"
#include "GstMediaEngine.h"
#include "RecordingTlsDatabase.h"
#include "RunningTimeSchedule.h"

Q_DECLARE_LOGGING_CATEGORY(mediaLog)

namespace tolvane {

template <typename T>
void deleteBoxed(gpointer p) {
    delete static_cast<T*>(p);
}

template <typename T>
void deleteBoxedClosure(gpointer p, GClosure*) {
    delete static_cast<T*>(p);
}

std::string factoryName(GstElement* element);
bool factoryKlassHas(GstElement* element, const char* word);

struct GstMediaEngine::Event {
    enum class Kind { playing, failed, ended };
    // The stream it is about.
    uint64_t serial;
    Kind kind;
    StreamFault fault;
};

// One start's pipeline and everything its GStreamer threads touch. Probes and handlers hold it
// through shared pointers, so it lives until the last of them is gone.
struct GstMediaEngine::Stream : std::enable_shared_from_this<GstMediaEngine::Stream> {
    enum class TagOrigin { id3, common };

    int64_t token = 0;
    std::shared_ptr<ListenerSlot> listener;
    // The engine's number for it, and whether it connects again to an item that dropped. Once a
    // stream played, and for one that connects again, what happens to it goes to the engine's own
    // thread through `tell` instead of to the listener.
    uint64_t serial = 0;
    bool again = false;
    std::function<void(Event)> tell;
    GstElement* pipeline = nullptr;
    // What the pipeline plays into (the audio sink it was handed), and the volume: the sink's own
    // when it keeps it on the sound server, else an element in front of it. All the pipeline's.
    GstElement* output = nullptr;
    GstElement* serverVolume = nullptr;
    GstElement* volume = nullptr;
    // The volume last given to the output or taken from it, and where the engine keeps its volume.
    std::atomic<double> volumeSet{-1};
    std::atomic<double>* engineVolume = nullptr;
    Options options;
    GTlsDatabase* tlsDatabase = nullptr;
    std::shared_ptr<TlsVerdict> tlsVerdict = std::make_shared<TlsVerdict>();
    std::atomic<unsigned> httpStatus{0};

    // Held while a report is handed to the listener: reports of all threads stay in one order, and
    // none is made once the stream is closed.
    std::mutex reportMutex;
    bool closed = false;
    bool failed = false;
    bool playing = false;
    // Paused after the output queue ran dry, until it holds kStallReserve; once the end of the
    // stream reached the queue, nothing more is waited for. Guarded by reportMutex too.
    bool refilling = false;
    bool ended = false;
    // The output queue's own limits.
    guint64 outputQueueTime = 0;
    guint outputQueueBuffers = 0;
    // What the output queue let through, guarded by dryMutex: the running time at which the audio
    // handed to the output ends, the buffers that entered the queue so far, and the check that
    // waits for the end of that audio while the queue is empty.
    std::mutex dryMutex;
    GstClockTime handedOutEnd = GST_CLOCK_TIME_NONE;
    uint64_t buffersQueued = 0;
    GstClockID dryCheck = nullptr;
    // Held while the stream pauses or resumes for its reserve and while it closes, so that no
    // pause or resume follows the close.
    std::mutex stateMutex;
    // Whether "playing" waits for the first audio at the output rather than the pipeline's state.
    bool watchesOutput = false;
    bool playingScheduled = false;
    std::string lastIcyBlock;
    std::map<TagOrigin, MetadataBatch> lastTags;
    // Titles that icydemux cut out of the ICY blocks. Its tag events pass through later demuxers
    // (an ID3 demuxer behind it), which must not hand them on as titles of their own.
    std::set<std::string> icyDemuxTitles;
    // Reports that wait for their audio to reach the output.
    std::shared_ptr<RunningTimeSchedule> schedule = std::make_shared<RunningTimeSchedule>();

    // Timing at the output, guarded by outputMutex. A demuxer's tags travel with the audio; they
    // wait here until the same tags reach the output and are due with the next buffer there.
    struct DemuxedTags {
        TagOrigin origin;
        MetadataBatch batch;
    };
    std::mutex outputMutex;
    std::deque<DemuxedTags> tagsOnTheirWay;
    std::vector<DemuxedTags> tagsAtOutput;
    // Timed ID3 of MPEG-TS segments, by its distance (ns) from the first audio of the stream, until
    // that audio's running time at the output is known.
    GstClockTime firstAudioRunningTime = GST_CLOCK_TIME_NONE;
    std::vector<std::pair<GstClockTimeDiff, std::vector<uint8_t>>> id3AwaitingFirstAudio;

    ~Stream() {
        if (tlsDatabase != nullptr) g_object_unref(tlsDatabase);
    }

    // Starting, closing and what the stream reports.
    void close();
    void reportFailure(StreamFault fault);
    void reportPlaying();
    void reportEnded();
    void applyVolume(double level);
    void serverVolumeChanged();
    bool admitSource(GstElement* source);
    void configureHTTPSource(GstElement* source);

    // The reserve the output queue takes after a stall.
    void audioQueued();
    void audioHandedOut(GstClockTime end);
    void outputQueueEmpty(GstElement* queue, GstElement* pipeline);
    void cancelDryCheck();
    void cancelDryCheckLocked();
    void outputRanDry(GstElement* queue, GstElement* pipeline);
    void outputFilled(GstElement* queue, GstElement* pipeline, bool end);
    void applyRefilling(GstElement* pipeline);

    // Titles and tags, timed by the audio they travel with.
    void reportIcyBlock(std::string text);
    void noteIcyDemuxTitle(std::string title);
    void reportTags(TagOrigin origin, MetadataBatch batch);
    void reportId3(std::vector<uint8_t> tag);
    void tagsDemuxed(TagOrigin origin, MetadataBatch batch);
    void tagsAtTheOutput(const MetadataBatch& common);
    void audioAtTheOutput(GstClockTime runningTime);
    void id3Demuxed(std::optional<GstClockTimeDiff> offset, std::vector<uint8_t> tag);
    void scheduleId3(GstClockTimeDiff offset, std::vector<uint8_t> tag);
};

// The devices of the latest listing by their identifiers; each holds a reference.
struct GstMediaEngine::Devices {
    std::map<std::string, GstDevice*> listed;

    ~Devices() { clear(); }
    void clear() {
        for (auto& [id, device] : listed) gst_object_unref(device);
        listed.clear();
    }
};

class GstMediaEngine::ListenerSlot final : public MediaEngine::Listener {
public:
    void set(Listener* listener) {
        std::lock_guard lock(mutex_);
        listener_ = listener;
    }
    void playing(int64_t token) override {
        std::lock_guard lock(mutex_);
        if (listener_ != nullptr) listener_->playing(token);
    }
    void failed(int64_t token, std::string description, FailureCause cause) override {
        std::lock_guard lock(mutex_);
        if (listener_ != nullptr) listener_->failed(token, std::move(description), cause);
    }
    void metadata(int64_t token, MetadataBatch batch) override {
        std::lock_guard lock(mutex_);
        if (listener_ != nullptr) listener_->metadata(token, std::move(batch));
    }
    void volumeChanged(int64_t token, double volume) override {
        std::lock_guard lock(mutex_);
        if (listener_ != nullptr) listener_->volumeChanged(token, volume);
    }

private:
    // Held while a report is handed on, so none is under way once the listener is taken away.
    std::mutex mutex_;
    Listener* listener_ = nullptr;
};

struct GstMediaEngine::Core : std::enable_shared_from_this<GstMediaEngine::Core> {
    using Clock = std::chrono::steady_clock;
    // A live stream that dropped: when, how long the next pause is, when the next connection is
    // due (none while one is under way) and what went wrong last.
    struct Drop {
        Clock::time_point at;
        Clock::duration pause;
        std::optional<Clock::time_point> next;
        std::optional<StreamFault> lastFault;
    };

    Options options;
    std::shared_ptr<ListenerSlot> listener = std::make_shared<ListenerSlot>();
    std::atomic<double> volume{1.0};

    // The engine's own thread: it runs what the engine was asked to do and what the streams tell
    // it, in the order they came, and connects again the items that dropped.
    void enqueue(std::function<void()> task);
    void run();
    // Kept once the thread has closed the stream and ended.
    std::promise<void> ended;

    // Only the engine's own thread touches what follows.
    void setItem(std::string url, int64_t token);
    void play();
    void pause();
    void applyVolume();
    void setAudioOutput(std::string id);
    void startStream(bool again);
    void closeStream();
    void handle(const Event& event);
    void dropped(const Event& event);
    std::optional<Clock::time_point> attend();
    void giveUp();

    std::string url;
    int64_t token = 0;
    std::string chosenOutput;
    std::shared_ptr<Stream> stream;
    std::unique_ptr<Drop> drop;
    uint64_t streams = 0;
    std::unique_ptr<Devices> devices = std::make_unique<Devices>();

private:
    std::mutex queueMutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool quitting_ = false;
};

// Loads GStreamer once per process, with no URI source but the HTTP ones.
void initGStreamer();
void warmUp();
void warmUpForStreams();

// The pipeline's hooks. What the pipeline may fetch (GstTrust.cpp): every source it makes and every
// element it adds.
bool isHTTPOrHTTPS(std::string_view url);
void onSourceSetup(GstElement* pipeline, GstElement* source, gpointer data);
void onDeepElementAdded(GstBin* pipeline, GstBin* bin, GstElement* element, gpointer data);
// The metadata taps (GstMetadataTaps.cpp).
void tapIcyDemuxer(GstElement* icydemux, const std::shared_ptr<GstMediaEngine::Stream>& stream);
void tapDemuxer(GstElement* demuxer, GstMediaEngine::Stream::TagOrigin origin, bool readTransportStream,
                const std::shared_ptr<GstMediaEngine::Stream>& stream);
GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer data);
bool watchOutput(GstElement* sink, const std::shared_ptr<GstMediaEngine::Stream>& stream);
GstClockTime runningTimeOf(GstPad* pad, GstBuffer* buffer);
bool isOutputQueue(GstElement* element);
void watchOutputQueue(GstElement* queue, GstElement* pipeline,
                      const std::shared_ptr<GstMediaEngine::Stream>& stream);

// Outputs.
std::vector<MediaEngine::AudioOutput> listOutputs(GstMediaEngine::Devices& devices);
GstElement* defaultOutput();
GstElement* serverVolumeOf(GstElement* sink);
void onServerVolume(GObject* object, GParamSpec* spec, gpointer data);
GstElement* withVolume(GstElement* sink, GstElement** volume);

}  // namespace tolvane
