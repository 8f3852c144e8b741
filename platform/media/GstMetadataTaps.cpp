/*
 * Pad probes read song titles and ID3 tags out of a running pipeline and report them to the
 * listener, mostly timed to the audio they belong to. Probes behind the demuxers queue their finds
 * in the Stream; the probe on the output's sink pad releases them when matching tags arrive there,
 * and schedules them at the running time of the next buffer. ICY blocks skip that queue and are
 * reported as soon as they are read. The probes run on streaming threads, so outputMutex guards
 * the queues and reportMutex the reports, which stop once the stream is closed or failed.
 */
#include "GstEngineInternals.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "kit/metadata/IcyBlockReader.h"
#include "kit/metadata/TsId3Extractor.h"

namespace tolvane {

namespace {

using StreamRef = std::shared_ptr<GstMediaEngine::Stream>;
using Stream = GstMediaEngine::Stream;

struct IcyProbe {
    StreamRef stream;
    // Null until caps announce a metadata interval; buffers that come while it is null are
    // ignored.
    std::unique_ptr<IcyBlockReader> reader;
};

// Watches a demuxer's output: the tags it announces (and, for HLS, the timed ID3 inside MPEG-TS
// segments), each timed by the first buffer that follows it, so that it is handed on when that
// audio plays rather than when the demuxer, seconds ahead, reads it.
struct DemuxWatch {
    StreamRef stream;
    Stream::TagOrigin origin;
    bool readTransportStream;
};

struct DemuxPadProbe {
    DemuxWatch watch;
    std::unique_ptr<TsId3Extractor> extractor;
};

// The same reader gets the buffers one after another, so they have to be fed in stream order. The
// blocks it returns are reported only after the buffer is unmapped, so the listener never runs
// while the mapping is held.
void readIcyBuffer(IcyProbe& probe, GstBuffer* buffer) {
    if (!probe.reader) return;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    auto blocks = probe.reader->feed(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    for (auto& block : blocks) probe.stream->reportIcyBlock(std::move(block));
}

// Watches the bytes entering icydemux, which carry the metadata blocks still whole.
GstPadProbeReturn onIcyData(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& probe = *static_cast<IcyProbe*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        readIcyBuffer(probe, GST_PAD_PROBE_INFO_BUFFER(info));
    } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        // Upstream may push several buffers as one list, and each has to reach the reader, or its
        // count of the bytes between blocks would go wrong.
        for (guint i = 0; i < gst_buffer_list_length(list); ++i)
            readIcyBuffer(probe, gst_buffer_list_get(list, i));
    } else if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        // Caps come before the buffers they describe, so the reader is ready for the first byte.
        // New caps replace it even when the interval is the same, which starts the count afresh;
        // caps without a positive interval drop it.
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            gint interval = 0;
            if (caps != nullptr && gst_caps_get_size(caps) > 0 &&
                gst_structure_get_int(gst_caps_get_structure(caps, 0), "metadata-interval", &interval) &&
                interval > 0)
                probe.reader = std::make_unique<IcyBlockReader>(static_cast<size_t>(interval));
            else
                probe.reader.reset();
        }
    }
    return GST_PAD_PROBE_OK;
}

// Remembers the titles icydemux itself announces, so that reportTags can recognise them when they
// come round again as ordinary tags. The tag list hands out a copy of the title, which is freed
// here.
GstPadProbeReturn onIcyDemuxTags(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event == nullptr || GST_EVENT_TYPE(event) != GST_EVENT_TAG) return GST_PAD_PROBE_OK;
    GstTagList* tags = nullptr;
    gst_event_parse_tag(event, &tags);
    gchar* title = nullptr;
    if (tags != nullptr && gst_tag_list_get_string(tags, GST_TAG_TITLE, &title) && title != nullptr)
        (*static_cast<StreamRef*>(data))->noteIcyDemuxTitle(title);
    g_free(title);
    return GST_PAD_PROBE_OK;
}

void onIcyDemuxPadAdded(GstElement*, GstPad* pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    // The probe gets its own boxed reference to the stream, deleted with the probe, because the
    // signal's box may go at another time.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onIcyDemuxTags,
                      new StreamRef(*static_cast<StreamRef*>(data)), deleteBoxed<StreamRef>);
}

// Turns a tag event into title and artist pairs; missing or empty ones are left out, so the batch
// can be empty. The origin decides the keys: a title "A" becomes id3/TIT2 for id3 and common/title
// otherwise.
MetadataBatch batchOfTags(GstEvent* event, Stream::TagOrigin origin) {
    MetadataBatch batch;
    GstTagList* tags = nullptr;
    gst_event_parse_tag(event, &tags);
    if (tags == nullptr) return batch;
    gchar* title = nullptr;
    gchar* artist = nullptr;
    gst_tag_list_get_string(tags, GST_TAG_TITLE, &title);
    gst_tag_list_get_string(tags, GST_TAG_ARTIST, &artist);
    const bool id3 = origin == Stream::TagOrigin::id3;
    if (title != nullptr && *title != '\0')
        batch.pairs.emplace_back(id3 ? "id3/TIT2" : "common/title", title);
    if (artist != nullptr && *artist != '\0')
        batch.pairs.emplace_back(id3 ? "id3/TPE1" : "common/artist", artist);
    g_free(title);
    g_free(artist);
    return batch;
}

void readTransportStreamCaps(DemuxPadProbe& probe, GstEvent* event) {
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const bool ts = caps != nullptr && gst_caps_get_size(caps) > 0 &&
                    gst_structure_has_name(gst_caps_get_structure(caps, 0), "video/mpegts");
    // Repeated transport stream caps keep the extractor and what it has read so far; other caps
    // drop it, and buffers then pass unread.
    if (ts && !probe.extractor)
        probe.extractor = std::make_unique<TsId3Extractor>();
    else if (!ts)
        probe.extractor.reset();
}

GstPadProbeReturn onDemuxedData(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& probe = *static_cast<DemuxPadProbe*>(data);
    const StreamRef& stream = probe.watch.stream;
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
            auto batch = batchOfTags(event, probe.watch.origin);
            if (!batch.pairs.empty()) stream->tagsDemuxed(probe.watch.origin, std::move(batch));
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS && probe.watch.readTransportStream) {
            readTransportStreamCaps(probe, event);
        }
        return GST_PAD_PROBE_OK;
    }
    if (!probe.extractor || !(info->type & GST_PAD_PROBE_TYPE_BUFFER)) return GST_PAD_PROBE_OK;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
    auto tags = probe.extractor->feed(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    // Reported after unmapping, with the offset the extractor gives; a tag without an offset
    // cannot be timed and id3Demuxed reports it at once.
    for (auto& [tag, offset] : tags) stream->id3Demuxed(offset, std::move(tag));
    return GST_PAD_PROBE_OK;
}

// Each source pad gets its own probe state, so the transport streams of two pads never mix in one
// extractor. Sink pads are passed over, as "pad-added" is emitted for them too.
void watchDemuxPad(GstPad* pad, const DemuxWatch& watch) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    gst_pad_add_probe(
        pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        onDemuxedData, new DemuxPadProbe{watch, nullptr}, deleteBoxed<DemuxPadProbe>);
}

void onDemuxPadAdded(GstElement*, GstPad* pad, gpointer data) {
    watchDemuxPad(pad, *static_cast<DemuxWatch*>(data));
}

// Covers the source pads the demuxer already has, then those it adds later. The watch is copied
// for each pad and moved into the signal's closure last, since the loop still needs it.
void watchDemuxer(GstElement* element, DemuxWatch watch) {
    GstIterator* it = gst_element_iterate_src_pads(element);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        watchDemuxPad(GST_PAD(g_value_get_object(&item)), watch);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    g_signal_connect_data(element, "pad-added", G_CALLBACK(onDemuxPadAdded), new DemuxWatch(std::move(watch)),
                          deleteBoxedClosure<DemuxWatch>, GConnectFlags{});
}

// "Playing" means audio is heard: the start plays once its first buffer's moment comes at the
// output, which for a stream whose timeline starts before its first sample is later than the
// pipeline's own playing state. Tags are timed the same way.
GstPadProbeReturn onOutput(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    const StreamRef& stream = *static_cast<StreamRef*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        stream->audioAtTheOutput(runningTimeOf(pad, GST_PAD_PROBE_INFO_BUFFER(info)));
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
               event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
        // Read as common whichever demuxer the tags came from, because tagsAtTheOutput compares
        // with the common keys.
        stream->tagsAtTheOutput(batchOfTags(event, Stream::TagOrigin::common));
    }
    return GST_PAD_PROBE_OK;
}

}  // namespace

// Converts a buffer's timestamp (the presentation time, else the decoding time) to running time by
// the pad's current segment. With a segment that starts at 10 s with base 0 at normal rate, a
// buffer stamped 12 s has running time 2 s. The result is GST_CLOCK_TIME_NONE without a timestamp
// or a time segment, or when the timestamp lies outside the segment.
GstClockTime runningTimeOf(GstPad* pad, GstBuffer* buffer) {
    GstClockTime time = GST_BUFFER_PTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(time)) time = GST_BUFFER_DTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(time)) return GST_CLOCK_TIME_NONE;
    GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (event == nullptr) return GST_CLOCK_TIME_NONE;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const GstClockTime running = segment->format == GST_FORMAT_TIME
                                     ? gst_segment_to_running_time(segment, GST_FORMAT_TIME, time)
                                     : GST_CLOCK_TIME_NONE;
    // The segment belongs to the event, so the event is released only after the conversion.
    gst_event_unref(event);
    return running;
}

// Taps both ends of icydemux: the whole blocks on its sink pad are what gets reported, the titles
// on its source pads only serve to spot repeats.
void tapIcyDemuxer(GstElement* icydemux, const StreamRef& stream) {
    if (GstPad* sink = gst_element_get_static_pad(icydemux, "sink")) {
        gst_pad_add_probe(
            sink,
            static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                         GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
            onIcyData, new IcyProbe{stream, nullptr}, deleteBoxed<IcyProbe>);
        gst_object_unref(sink);
    }
    g_signal_connect_data(icydemux, "pad-added", G_CALLBACK(onIcyDemuxPadAdded), new StreamRef(stream),
                          deleteBoxedClosure<StreamRef>, GConnectFlags{});
}

void tapDemuxer(GstElement* demuxer, GstMediaEngine::Stream::TagOrigin origin, bool readTransportStream,
                const StreamRef& stream) {
    watchDemuxer(demuxer, {stream, origin, readTransportStream});
}

// The result decides how a stream's tags are timed: when true they wait for this probe, when false
// they are reported as they are demuxed. The caller stores it before the pipeline starts, so no
// tag is queued for a probe that does not exist.
bool watchOutput(GstElement* sink, const StreamRef& stream) {
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    if (pad == nullptr) return false;
    gst_pad_add_probe(
        pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        onOutput, new StreamRef(stream), deleteBoxed<StreamRef>);
    gst_object_unref(pad);
    return true;
}

// Servers repeat the current block, so one equal to the last is dropped. Only the last counts: A,
// B, A gives three reports.
void GstMediaEngine::Stream::reportIcyBlock(std::string text) {
    std::lock_guard lock(reportMutex);
    if (closed || failed || listener == nullptr || text == lastIcyBlock) return;
    lastIcyBlock = text;
    MetadataBatch batch;
    batch.pairs.emplace_back("icy/StreamTitle", std::move(text));
    listener->metadata(token, std::move(batch));
}

void GstMediaEngine::Stream::noteIcyDemuxTitle(std::string title) {
    std::lock_guard lock(reportMutex);
    // Keeps the set bounded over a long stream: once it holds 257 titles, the next call empties it
    // and starts again with its own.
    if (icyDemuxTitles.size() > 256) icyDemuxTitles.clear();
    icyDemuxTitles.insert(std::move(title));
}

void GstMediaEngine::Stream::reportTags(TagOrigin origin, MetadataBatch batch) {
    std::lock_guard lock(reportMutex);
    if (closed || failed || listener == nullptr) return;
    // A title icydemux announced has already been reported from its ICY block, so the whole batch
    // is dropped, artist included.
    for (const auto& [key, value] : batch.pairs)
        if ((key == "id3/TIT2" || key == "common/title") && icyDemuxTitles.count(value) != 0) return;
    // Demuxers repeat their tags with every update of any tag; only a change is news.
    auto& last = lastTags[origin];
    // The last batch is kept per origin, so ID3 and common tags that alternate do not make each
    // other look new.
    if (last == batch) return;
    last = batch;
    listener->metadata(token, std::move(batch));
}

// Hands on the raw tag without comparing it to earlier ones, so a repeated tag is reported again.
void GstMediaEngine::Stream::reportId3(std::vector<uint8_t> tag) {
    std::lock_guard lock(reportMutex);
    if (closed || failed || listener == nullptr) return;
    MetadataBatch batch;
    batch.id3 = std::move(tag);
    listener->metadata(token, std::move(batch));
}

// A demuxer announced tags; without a watched output they are news at once.
void GstMediaEngine::Stream::tagsDemuxed(TagOrigin origin, MetadataBatch batch) {
    if (!watchesOutput) {
        reportTags(origin, std::move(batch));
        return;
    }
    std::lock_guard lock(outputMutex);
    // Tags that never show up at the output must not pile up: with 64 waiting, the oldest makes
    // room.
    if (tagsOnTheirWay.size() >= 64) tagsOnTheirWay.pop_front();
    tagsOnTheirWay.push_back({origin, std::move(batch)});
}

// Tags reached the output: the demuxed tags up to the ones they carry are due with the next
// buffer.
void GstMediaEngine::Stream::tagsAtTheOutput(const MetadataBatch& common) {
    std::lock_guard lock(outputMutex);
    // An entry matches when each of its pairs is among the output's tags, with the id3 keys
    // translated first: a queued id3/TIT2 "A" matches common/title "A". Further tags at the output
    // do no harm. An empty batch would match anything, which is why onDemuxedData queues none.
    const auto carries = [&common](const DemuxedTags& t) {
        for (const auto& [key, value] : t.batch.pairs) {
            const bool title = key == "id3/TIT2" || key == "common/title";
            const auto wanted = title ? "common/title" : "common/artist";
            if (std::find(common.pairs.begin(), common.pairs.end(),
                          std::pair<std::string, std::string>(wanted, value)) == common.pairs.end())
                return false;
        }
        return true;
    };
    const auto match = std::find_if(tagsOnTheirWay.begin(), tagsOnTheirWay.end(), carries);
    if (match == tagsOnTheirWay.end()) return;
    // Entries before the match were overtaken, so they move along in their order. With X, Y, Z
    // queued and Y at the output, X and Y become due and Z stays.
    std::move(tagsOnTheirWay.begin(), match + 1, std::back_inserter(tagsAtOutput));
    tagsOnTheirWay.erase(tagsOnTheirWay.begin(), match + 1);
}

// Runs for each buffer at the output. It collects what is due under the lock and schedules it
// after releasing it, so that outputMutex is not held during calls into the schedule.
void GstMediaEngine::Stream::audioAtTheOutput(GstClockTime runningTime) {
    std::vector<DemuxedTags> due;
    std::vector<std::pair<GstClockTimeDiff, std::vector<uint8_t>>> id3;
    bool first = false;
    {
        std::lock_guard lock(outputMutex);
        due.swap(tagsAtOutput);
        first = !playingScheduled;
        playingScheduled = true;
        // The first buffer with a valid time fixes the zero point for timed ID3. This is kept
        // apart from playingScheduled, as the very first buffer may have no time. Tags that waited
        // for the zero point are taken out here, once.
        if (!GST_CLOCK_TIME_IS_VALID(firstAudioRunningTime) && GST_CLOCK_TIME_IS_VALID(runningTime)) {
            firstAudioRunningTime = runningTime;
            id3.swap(id3AwaitingFirstAudio);
        }
    }
    // The scheduled calls run later on their own, so each holds a reference that keeps the stream
    // alive until then.
    auto self = shared_from_this();
    if (first) schedule->at(runningTime, [self] { self->reportPlaying(); });
    for (auto& tags : due)
        schedule->at(runningTime, [self, tags = std::move(tags)]() mutable {
            self->reportTags(tags.origin, std::move(tags.batch));
        });
    for (auto& [offset, tag] : id3) scheduleId3(offset, std::move(tag));
}

// A timed ID3 tag `offset` ns after the stream's first audio.
void GstMediaEngine::Stream::id3Demuxed(std::optional<GstClockTimeDiff> offset, std::vector<uint8_t> tag) {
    // Without a watched output no first audio time is ever set, and without an offset there is no
    // moment to aim for; waiting would lose the tag.
    if (!watchesOutput || !offset) {
        reportId3(std::move(tag));
        return;
    }
    {
        std::lock_guard lock(outputMutex);
        if (!GST_CLOCK_TIME_IS_VALID(firstAudioRunningTime)) {
            // Here the newest tags are dropped when 64 wait, unlike in tagsDemuxed, where the
            // oldest go.
            if (id3AwaitingFirstAudio.size() < 64)
                id3AwaitingFirstAudio.emplace_back(*offset, std::move(tag));
            return;
        }
    }
    scheduleId3(*offset, std::move(tag));
}

void GstMediaEngine::Stream::scheduleId3(GstClockTimeDiff offset, std::vector<uint8_t> tag) {
    // Reached only once the first audio time is valid; audioAtTheOutput sets it a single time, so
    // it is read without the lock. First audio at 2 s and an offset of 5 s give 7 s. An offset can
    // be negative: 1 s and -3 s give -2 s, which becomes 0, since the cast to the unsigned clock
    // time would otherwise make it a moment far in the future.
    GstClockTimeDiff at = static_cast<GstClockTimeDiff>(firstAudioRunningTime) + offset;
    if (at < 0) at = 0;
    schedule->at(static_cast<GstClockTime>(at), [self = shared_from_this(), tag = std::move(tag)]() mutable {
        self->reportId3(std::move(tag));
    });
}

}  // namespace tolvane
