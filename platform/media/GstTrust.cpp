#include "GstEngineInternals.h"

#include <array>
#include <cstring>
#include <string_view>

#include "kit/base/Url.h"
#include "kit/metadata/PlaylistReferenceCheck.h"

// What a pipeline may fetch and hold: every element it makes passes here first. Only the HTTP
// source may read, and only from http and https addresses; HLS playlists that name anything else
// never reach their demuxer; reads and ID3 tags are held to sizes that a hostile server cannot
// turn into gigabytes.

namespace tolvane {

namespace {

using StreamRef = std::shared_ptr<GstMediaEngine::Stream>;
using Stream = GstMediaEngine::Stream;

// An element that reads from anything but an http or https address: only souphttpsrc may fetch.
bool isForbiddenSource(GstElement* element) {
    const bool uriSource =
        GST_IS_URI_HANDLER(element) && gst_uri_handler_get_uri_type(GST_URI_HANDLER(element)) == GST_URI_SRC;
    if (!uriSource && !factoryKlassHas(element, "Source")) return false;
    if (!uriSource || factoryName(element) != "souphttpsrc") return true;
    gchar* uri = gst_uri_handler_get_uri(GST_URI_HANDLER(element));
    const bool http = uri != nullptr && isHTTPOrHTTPS(uri);
    g_free(uri);
    return !http;
}

// The HTTP source doubles its read size whenever a read comes back full, without a limit: a server
// that sends faster than the stream plays (a huge tag, a burst) makes it read and hold megabytes at a
// time, each read a buffer of its own on its way through the queues. Reads stay this small.
constexpr guint kMaxReadBytes = 64 * 1024;

GstPadProbeReturn onSourceRead(GstPad* pad, GstPadProbeInfo*, gpointer) {
    // Each read is followed by this probe before the next one begins.
    GstElement* source = GST_PAD_PARENT(pad);
    guint blocksize = 0;
    g_object_get(source, "blocksize", &blocksize, nullptr);
    if (blocksize > kMaxReadBytes) g_object_set(source, "blocksize", kMaxReadBytes, nullptr);
    return GST_PAD_PROBE_OK;
}

void limitReads(GstElement* source) {
    if (GstPad* src = gst_element_get_static_pad(source, "src")) {
        gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, onSourceRead, nullptr, nullptr);
        gst_object_unref(src);
    }
}

// A tag demuxer holds a whole ID3 tag in memory before anything plays, as long as its header
// claims (up to 256 MB). Tags longer than this are skipped as they stream past instead.
constexpr size_t kMaxId3TagBytes = 512 * 1024;

struct Id3SkipProbe {
    bool atStart = true;
    uint64_t remaining = 0;
    // Bytes skipped so far: what follows the tag is numbered from 0, as if the tag had never been
    // there. A tag demuxer reads a stream numbered from elsewhere as the middle of a file and
    // cannot tell its type.
    uint64_t skipped = 0;
    bool rebasing = false;
};

GstPadProbeReturn onTagStart(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& probe = *static_cast<Id3SkipProbe*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        bool restart =
            GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START || GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP;
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            restart = segment->format == GST_FORMAT_BYTES && segment->start == 0;
        }
        if (restart) probe = {};
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (probe.atStart) {
        probe.atStart = false;
        std::array<uint8_t, 10> header{};
        if (gst_buffer_extract(buffer, 0, header.data(), header.size()) == header.size() &&
            header[0] == 'I' && header[1] == 'D' && header[2] == '3') {
            uint64_t size = 0;
            for (size_t i = 6; i < 10; ++i) size = (size << 7) | (header[i] & 0x7F);
            size += header.size() + ((header[5] & 0x10) != 0 ? 10 : 0);
            if (size > kMaxId3TagBytes) probe.remaining = size;
        }
    }
    const gsize size = gst_buffer_get_size(buffer);
    if (probe.remaining >= size && probe.remaining > 0) {
        probe.remaining -= size;
        probe.skipped += size;
        return GST_PAD_PROBE_DROP;
    }
    if (probe.remaining > 0) {
        GstBuffer* rest =
            gst_buffer_copy_region(buffer, GST_BUFFER_COPY_ALL, probe.remaining, size - probe.remaining);
        probe.skipped += probe.remaining;
        probe.remaining = 0;
        gst_buffer_unref(buffer);
        buffer = rest;
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }
    if (probe.skipped == 0) return GST_PAD_PROBE_OK;
    const bool first = !probe.rebasing;
    probe.rebasing = true;
    if (!first && !GST_BUFFER_OFFSET_IS_VALID(buffer)) return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    const guint64 offset = GST_BUFFER_OFFSET_IS_VALID(buffer) ? GST_BUFFER_OFFSET(buffer) : probe.skipped;
    GST_BUFFER_OFFSET(buffer) = offset >= probe.skipped ? offset - probe.skipped : 0;
    GST_BUFFER_OFFSET_END(buffer) = GST_BUFFER_OFFSET(buffer) + gst_buffer_get_size(buffer);
    return GST_PAD_PROBE_OK;
}

void skipLargeId3Tags(GstPad* pad) {
    gst_pad_add_probe(
        pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        onTagStart, new Id3SkipProbe, deleteBoxed<Id3SkipProbe>);
}

// Whether the element sits inside an HLS demuxer, which fetches a segment with each of its sources.
bool fetchesSegments(GstElement* element) {
    for (GstObject* parent = GST_OBJECT_PARENT(element); parent != nullptr;
         parent = GST_OBJECT_PARENT(parent))
        if (GST_IS_ELEMENT(parent) && factoryName(GST_ELEMENT(parent)).starts_with("hlsdemux")) return true;
    return false;
}

struct PlaylistProbe {
    StreamRef stream;
    PlaylistReferenceCheck check;
    bool refused = false;
};

GstPadProbeReturn onPlaylistData(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& probe = *static_cast<PlaylistProbe*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        if (!probe.refused) {
            GstMapInfo map;
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                probe.refused =
                    !probe.check.feed(std::string_view(reinterpret_cast<const char*>(map.data), map.size));
                gst_buffer_unmap(buffer, &map);
            }
        }
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
               event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_EOS && !probe.refused) {
        probe.refused = !probe.check.finish();
    }
    if (!probe.refused) return GST_PAD_PROBE_OK;
    // The demuxer never sees a playlist that names local files.
    probe.stream->reportFailure({StreamFault::Kind::unsupported, 0});
    return GST_PAD_PROBE_DROP;
}

void checkPlaylists(GstElement* demuxer, const StreamRef& stream) {
    GstPad* sink = gst_element_get_static_pad(demuxer, "sink");
    if (sink == nullptr) return;
    gst_pad_add_probe(
        sink, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        onPlaylistData, new PlaylistProbe{stream, {}, false}, deleteBoxed<PlaylistProbe>);
    gst_object_unref(sink);
}

}  // namespace

bool isHTTPOrHTTPS(std::string_view url) {
    const std::optional<Url> address = Url::parse(url);
    return address && address->isHTTPOrHTTPS() && url.substr(address->scheme.size()).starts_with("://");
}

void onSourceSetup(GstElement*, GstElement* source, gpointer data) {
    const StreamRef& stream = *static_cast<StreamRef*>(data);
    if (stream->admitSource(source)) stream->configureHTTPSource(source);
}

// A source that could open a local file or descriptor never runs: its state stays where it is
// and the start fails.
bool GstMediaEngine::Stream::admitSource(GstElement* source) {
    if (!isForbiddenSource(source)) return true;
    gst_element_set_locked_state(source, TRUE);
    reportFailure({StreamFault::Kind::unsupported, 0});
    return false;
}

void GstMediaEngine::Stream::configureHTTPSource(GstElement* source) {
    if (factoryName(source) != "souphttpsrc") return;
    g_object_set(source, "timeout", static_cast<guint>(options.httpTimeoutSeconds), "retries",
                 options.httpRetries, nullptr);
    if (tlsDatabase != nullptr) g_object_set(source, "tls-database", tlsDatabase, nullptr);
    limitReads(source);
}

void onDeepElementAdded(GstBin* pipeline, GstBin*, GstElement* element, gpointer data) {
    const StreamRef& stream = *static_cast<StreamRef*>(data);
    if (!stream->admitSource(element)) return;
    const std::string name = factoryName(element);
    if (isOutputQueue(element)) watchOutputQueue(element, GST_ELEMENT(pipeline), stream);
    if (name.starts_with("hlsdemux")) checkPlaylists(element, stream);
    if (name == "souphttpsrc") {
        // HLS segments are fetched by sources of their own; they get the same limits and trust.
        stream->configureHTTPSource(element);
        // Packed-audio segments open with an ID3 tag that the demuxer collects whole.
        if (fetchesSegments(element)) {
            if (GstPad* src = gst_element_get_static_pad(element, "src")) {
                skipLargeId3Tags(src);
                gst_object_unref(src);
            }
        }
    } else if (name == "icydemux") {
        tapIcyDemuxer(element, stream);
    } else if (name == "id3demux") {
        if (GstPad* sink = gst_element_get_static_pad(element, "sink")) {
            skipLargeId3Tags(sink);
            gst_object_unref(sink);
        }
        tapDemuxer(element, Stream::TagOrigin::id3, false, stream);
    } else if (factoryKlassHas(element, "Demux")) {
        tapDemuxer(element, Stream::TagOrigin::common, name.starts_with("hlsdemux"), stream);
    }
}

}  // namespace tolvane
