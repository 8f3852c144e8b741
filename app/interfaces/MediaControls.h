#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tolvane {

// The desktop's media controls (media keys, the sound menu): the player publishes what plays to
// them and takes their commands. Used on the main thread only.
class MediaControls {
public:
    enum class RemoteCommand { togglePlayPause, play, pause, stop, nextTrack, previousTrack };

    enum class PlaybackState { playing, paused, stopped };
    // What the desktop shows of the current stream; `info` is absent before any station was loaded.
    struct NowPlaying {
        struct Info {
            std::string title;
            std::string artist;
            std::string albumTitle;
            bool isLiveStream = true;
            friend bool operator==(const Info&, const Info&) = default;
        };
        std::optional<Info> info;
        PlaybackState playbackState = PlaybackState::stopped;
        friend bool operator==(const NowPlaying&, const NowPlaying&) = default;
    };

    virtual ~MediaControls() = default;

    // What plays and at which volume, on the sound server's mixer scale (0 to 1).
    virtual void publish(const NowPlaying& nowPlaying, double volume) = 0;
    // Where the controls' commands go; an empty handler drops them.
    virtual void setCommandHandler(std::function<void(RemoteCommand)> handler) = 0;
    // Where the controls' requests for another volume go (on the mixer's scale, as asked,
    // unchecked); an empty handler drops them.
    virtual void setVolumeHandler(std::function<void(double)> handler) = 0;
};

}  // namespace tolvane
