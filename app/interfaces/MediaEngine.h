#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {

// One batch of timed metadata as a stream announced it: (identifier, text) pairs in the order of
// the items, such as ("icy/StreamTitle", "StreamTitle='A - B';"), and the raw bytes of an ID3
// tag when the batch carried one.
struct MetadataBatch {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::optional<std::vector<uint8_t>> id3;

    friend bool operator==(const MetadataBatch&, const MetadataBatch&) = default;
};

// Whose fault a failure is: the station's (its server, its stream) or this machine's (no audio
// output, no network at all), which says nothing about the station.
enum class FailureCause { station, thisMachine };

// What the player needs of a media engine: one item at a time, loaded from an http or https
// address, played, paused and turned up or down. A live stream that drops after it played is
// connected again by the engine, as a stall; it fails only when it cannot be brought back. Every
// report names the token of the item that caused it, so the receiver can tell a late report of an
// earlier item from a current one.
class MediaEngine {
public:
    // Reports arrive on threads of the engine's choosing; the receiver hands them to its own thread.
    // Metadata batches of one item arrive one after another, in stream order.
    class Listener {
    public:
        virtual ~Listener() = default;
        // Audio really flows to the output.
        virtual void playing(int64_t token) = 0;
        // The item cannot be played; `description` is a plain sentence for the user.
        virtual void failed(int64_t token, std::string description,
                            FailureCause cause = FailureCause::station) = 0;
        virtual void metadata(int64_t token, MetadataBatch batch) = 0;
        // The sound server's own mixer set the item's volume (linear, 0 to 1), or muted it (0).
        virtual void volumeChanged(int64_t token, double volume) = 0;
    };

    // One of the desktop's audio outputs.
    struct AudioOutput {
        std::string id;    // the same for the same device while it is present
        std::string name;  // for people

        friend bool operator==(const AudioOutput&, const AudioOutput&) = default;
    };

    virtual ~MediaEngine() = default;

    virtual void setListener(Listener* listener) = 0;
    // Replaces the current item by the stream at `url` (only http and https are ever opened; any
    // other address fails at once), or by none when `url` is empty. Nothing plays until play().
    virtual void setItem(const std::string& url, int64_t token) = 0;
    virtual void play() = 0;
    // Stops the output and lets go of the stream's connection; the item stays loaded but the next
    // play() fetches it anew.
    virtual void pause() = 0;
    // Linear gain, 0 to 1.
    virtual void setVolume(double volume) = 0;
    // The audio outputs present now, beside the desktop's default one; none when they cannot be
    // listed. May ask the sound server, so it is called when someone is about to choose.
    virtual std::vector<AudioOutput> audioOutputs() = 0;
    // Sends the sound to the output `id` of audioOutputs(), or to the desktop's default output when
    // `id` is empty. The choice is kept: while that output is missing the sound goes to the default
    // one, and back once it is there again at the next start. A stream that plays moves at once.
    virtual void setAudioOutput(const std::string& id) = 0;
};

}  // namespace tolvane
