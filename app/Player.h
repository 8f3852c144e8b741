#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/SingleShotTimer.h"
#include "app/interfaces/MediaControls.h"
#include "app/interfaces/MediaEngine.h"
#include "kit/metadata/Song.h"
#include "kit/station/Station.h"

namespace tolvane {

class SettingsStore;

// Plays one station's stream at a time and turns what the engine reports into a small observable
// state machine. Every start and stop opens a new generation; a report of an earlier one is dropped
// on the main thread, so a quick change of station never lets the previous stream's news through.
// Used on the main thread only.
class Player : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<tolvane::Station> station READ station WRITE setStation NOTIFY stationChanged)
    Q_PROPERTY(tolvane::Player::State state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(std::optional<tolvane::Song> song READ song WRITE setSong NOTIFY songChanged)
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(std::string audioOutput READ audioOutput WRITE setAudioOutput NOTIFY audioOutputChanged)

public:
    struct State {
        enum class Kind { failed, idle, connecting, playing, paused };
        Kind kind = Kind::idle;
        std::string message;  // only for failed

        static State failed(std::string message) { return {Kind::failed, std::move(message)}; }
        // A stream that is starting counts as playing wherever the program offers Play or Pause.
        bool playingOrConnecting() const { return kind == Kind::playing || kind == Kind::connecting; }
        friend bool operator==(const State&, const State&) = default;
    };

    using RemoteCommand = MediaControls::RemoteCommand;
    using PlaybackState = MediaControls::PlaybackState;
    using NowPlaying = MediaControls::NowPlaying;

    static constexpr float defaultVolume = 0.8f;
    static constexpr std::chrono::milliseconds startTimeout{15000};

    // The timer is the start time-out; without one the player makes its own QTimer.
    Player(SettingsStore& settings, std::unique_ptr<MediaEngine> engine,
           std::unique_ptr<SingleShotTimer> timeout = nullptr, QObject* parent = nullptr);
    ~Player() override;

    void start(const Station& station, const std::string& url);
    void toggle();
    // Emits stopped() at the end, also when nothing played.
    void stop();

    const std::optional<Station>& station() const { return station_; }
    const State& state() const { return state_; }
    const std::optional<Song>& song() const { return song_; }
    // The output's amplitude, 0 to 1: what the engine is given and what is stored.
    float volume() const { return volume_; }
    // Written by the player; also by the model when it marks a station as playing without network.
    void setStation(std::optional<Station> station);
    void setState(State state);
    void setSong(std::optional<Song> song);
    // Clamped to 0…1 (not a number: the default), applied to the engine and stored, also when unchanged.
    void setVolume(float volume);

    // The sound server's mixer shows a stream's volume on a cubic scale, closer to how loud it
    // sounds: 40 % there is an amplitude of 0.064. The slider and the desktop's controls show that
    // scale, so the program and the mixer agree on every value.
    static float mixerLevelOf(float amplitude);
    static float amplitudeOf(float mixerLevel);
    float mixerVolume() const { return mixerLevelOf(volume_); }
    void setMixerVolume(float level) { setVolume(amplitudeOf(level)); }

    // The engine's audio outputs now, beside the desktop's default one.
    std::vector<MediaEngine::AudioOutput> audioOutputs() { return engine_->audioOutputs(); }
    // The chosen output's identifier; empty for the desktop's default output.
    const std::string& audioOutput() const { return audioOutput_; }
    // Moves the sound to the output at once, also while a stream plays.
    void setAudioOutput(std::string id);

    MediaEngine& engine() { return *engine_; }
    int64_t generation() const { return generation_; }

    // A batch of timed metadata of the start `generation`, on the main thread.
    void handleMetadata(const MetadataBatch& batch, int64_t generation);
    // A media command from the desktop: returns at once, the work follows on the main thread.
    void handleRemoteCommand(RemoteCommand command);
    const NowPlaying& nowPlaying() const { return nowPlaying_; }
    // Publishes what plays to `controls` from now on and takes their commands; none detaches.
    // The controls must outlive the player or be detached first.
    void setMediaControls(MediaControls* controls);

    std::function<void(const Station&)> onStarted;
    // The message, and whether the station or this machine is to blame.
    std::function<void(const Station&, const std::string&, FailureCause)> onFailed;
    std::function<void(const Song&, const Station&)> onSong;
    std::function<void()> onNext;
    std::function<void()> onPrevious;
    // Starts the loaded station again after a stop or a failure, when the user asks to play: the
    // model reads its playlist first. Without it the station's own address is started.
    std::function<void(const Station&)> onRestart;

signals:
    void stationChanged();
    void stateChanged();
    void songChanged();
    void volumeChanged();
    void audioOutputChanged();
    void nowPlayingChanged();
    // The user, the desktop or the program stopped playback.
    void stopped();

private:
    class EngineReports;

    void teardown();
    void started(int64_t generation);
    void timedOut(int64_t generation);
    void fail(std::optional<std::string> message, int64_t generation,
              FailureCause cause = FailureCause::station);
    // The output's volume changed on the sound server (its mixer).
    void followVolume(double volume, int64_t generation);
    void applyVolume();
    void updateNowPlaying();
    void publishToControls();
    void performRemoteCommand(RemoteCommand command);

    SettingsStore& settings_;
    std::optional<Station> station_;
    State state_;
    std::optional<Song> song_;
    float volume_ = defaultVolume;
    std::string audioOutput_;
    std::unique_ptr<EngineReports> reports_;
    std::unique_ptr<MediaEngine> engine_;
    std::unique_ptr<SingleShotTimer> timeout_;
    std::string itemURL_;  // the address of the engine's current item; empty when none
    int64_t generation_ = 0;
    NowPlaying nowPlaying_;
    MediaControls* controls_ = nullptr;
};

}  // namespace tolvane
