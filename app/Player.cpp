/*
 * Drives the media engine for one station at a time, follows the engine's reports and publishes
 * what is playing to the desktop's controls. Each start and stop raises generation_, and a report
 * carries the generation it belongs to, so one left over from an earlier start is ignored. A start
 * enters the connecting state, which ends with the engine's playing report, a failure, the
 * timeout, or the user pausing or stopping. Station, state and song change through setters that
 * signal real changes only, after which the now-playing information is built anew.
 */
#include "app/Player.h"

#include <cmath>
#include <span>

#include "kit/base/SettingsStore.h"
#include "kit/metadata/ID3.h"
#include "kit/metadata/SongParser.h"

namespace tolvane {

namespace {

constexpr std::string_view volumeKey = "volume";

float sanitizeVolume(double volume) {
    // std::clamp would let NaN through, so this test comes first. Infinity also gives the default,
    // while a finite 1.7 becomes 1.0.
    if (!std::isfinite(volume)) return Player::defaultVolume;
    return static_cast<float>(std::clamp(volume, 0.0, 1.0));
}

}  // namespace

// Reports come from the engine's threads; each is handed to the main thread with the generation
// of its start. Posted calls to one receiver run in the order they were posted, so metadata keeps
// its stream order.
class Player::EngineReports final : public MediaEngine::Listener {
public:
    explicit EngineReports(Player* player) : player_(player) {}

    void playing(int64_t generation) override {
        QMetaObject::invokeMethod(
            player_, [p = player_, generation] { p->started(generation); }, Qt::QueuedConnection);
    }
    void failed(int64_t generation, std::string description, FailureCause cause) override {
        // The text moves into the closure because the queued call runs after this function has
        // returned.
        QMetaObject::invokeMethod(
            player_,
            [p = player_, generation, d = std::move(description), cause] { p->fail(d, generation, cause); },
            Qt::QueuedConnection);
    }
    void volumeChanged(int64_t generation, double volume) override {
        QMetaObject::invokeMethod(
            player_, [p = player_, generation, volume] { p->followVolume(volume, generation); },
            Qt::QueuedConnection);
    }
    void metadata(int64_t generation, MetadataBatch batch) override {
        QMetaObject::invokeMethod(
            player_, [p = player_, generation, b = std::move(batch)] { p->handleMetadata(b, generation); },
            Qt::QueuedConnection);
    }

private:
    // Not owned. ~Player destroys the engine before the player goes, and Qt discards calls still
    // queued for a destroyed receiver.
    Player* player_;
};

Player::Player(SettingsStore& settings, std::unique_ptr<MediaEngine> engine,
               std::unique_ptr<SingleShotTimer> timeout, QObject* parent)
    : QObject(parent),
      settings_(settings),
      reports_(std::make_unique<EngineReports>(this)),
      engine_(std::move(engine)),
      timeout_(timeout ? std::move(timeout) : std::make_unique<QtSingleShotTimer>()) {
    // The engine gets a bare pointer, so reports_ has to outlive the engine.
    engine_->setListener(reports_.get());
    // A whole number such as 1 may be held as an integer, so both numeric types are read. With any
    // other type volume_ keeps its initial value.
    if (const auto stored = settings_.value(volumeKey)) {
        if (const auto* d = std::get_if<double>(&*stored))
            setVolume(sanitizeVolume(*d));
        else if (const auto* i = std::get_if<int64_t>(&*stored))
            setVolume(sanitizeVolume(static_cast<double>(*i)));
    }
    // Needed when nothing usable was stored, since setVolume() was then not called and the engine
    // has no volume from here yet.
    engine_->setVolume(volume_);
    updateNowPlaying();
}

Player::~Player() {
    // Takes back the handlers, which capture this player, while the controls may live on.
    setMediaControls(nullptr);
    // The engine goes first: once it is gone no thread reports to this player any more.
    engine_.reset();
}

void Player::start(const Station& station, const std::string& url) {
    // Raised first, so reports of the previous stream that are still queued no longer match.
    const int64_t generation = ++generation_;
    teardown();
    setStation(station);
    setSong(std::nullopt);
    setState({State::Kind::connecting, {}});
    itemURL_ = url;
    engine_->setItem(url, generation);
    engine_->play();
    timeout_->start(startTimeout, [this, generation] { timedOut(generation); });
    updateNowPlaying();
}

void Player::toggle() {
    switch (state_.kind) {
        case State::Kind::connecting:
        case State::Kind::playing:
            // The connection is let go: a paused live stream is restarted at the live edge anyway, and a
            // held-open one could still fail while paused.
            engine_->pause();
            // The generation stays the same and the timer may still be running, but started() and
            // timedOut() act only while connecting, so neither disturbs the pause.
            setState({State::Kind::paused, {}});
            break;
        case State::Kind::paused:
            if (station_ && !itemURL_.empty()) {
                // Copies, because start() takes references and overwrites station_ and itemURL_
                // while it still uses its arguments.
                const Station station = *station_;
                const std::string url = itemURL_;
                start(station, url);
            }
            break;
        case State::Kind::idle:
        case State::Kind::failed:
            // stop() and fail() clear itemURL_ but keep the station, so the address is found anew,
            // by onRestart if it is set.
            if (station_) {
                const Station station = *station_;
                if (onRestart)
                    onRestart(station);
                else if (const auto url = station.streamURL())
                    start(station, url->text);
            }
            break;
    }
    updateNowPlaying();
}

void Player::stop() {
    // Makes reports still queued from the stopped stream stale, so none of them can act on the
    // player after this.
    ++generation_;
    teardown();
    engine_->setItem({}, generation_);
    itemURL_.clear();
    setState({State::Kind::idle, {}});
    setSong(std::nullopt);
    updateNowPlaying();
    emit stopped();
}

void Player::setStation(std::optional<Station> station) {
    if (station_ == station) return;
    station_ = std::move(station);
    emit stationChanged();
}

void Player::setState(State state) {
    if (state_ == state) return;
    state_ = std::move(state);
    emit stateChanged();
}

void Player::setSong(std::optional<Song> song) {
    if (song_ == song) return;
    song_ = std::move(song);
    emit songChanged();
}

void Player::setVolume(float volume) {
    const float clamped = sanitizeVolume(volume);
    if (clamped != volume_) {
        volume_ = clamped;
        emit volumeChanged();
        publishToControls();
    }
    // Runs for an unchanged volume too, so the engine and the store receive it on each call.
    applyVolume();
}

float Player::mixerLevelOf(float amplitude) {
    // The cube root undoes the cube in amplitudeOf(): amplitude 0.125 is level 0.5, and 0.5 cubed
    // is 0.125 again.
    return std::cbrt(std::clamp(amplitude, 0.0f, 1.0f));
}

float Player::amplitudeOf(float mixerLevel) {
    const float level = std::clamp(mixerLevel, 0.0f, 1.0f);
    return level * level * level;
}

void Player::setAudioOutput(std::string id) {
    if (id == audioOutput_) return;
    audioOutput_ = std::move(id);
    engine_->setAudioOutput(audioOutput_);
    emit audioOutputChanged();
}

void Player::followVolume(double volume, int64_t generation) {
    if (generation != generation_) return;
    const float followed = sanitizeVolume(volume);
    // A report that merely echoes the player's own volume ends here.
    if (followed == volume_) return;
    // The output has it already; only the slider, the desktop's controls and the setting follow.
    volume_ = followed;
    emit volumeChanged();
    publishToControls();
    settings_.setValue(volumeKey, static_cast<double>(volume_));
}

void Player::applyVolume() {
    engine_->setVolume(volume_);
    settings_.setValue(volumeKey, static_cast<double>(volume_));
}

void Player::teardown() {
    timeout_->cancel();
}

void Player::started(int64_t generation) {
    // A repeated playing report finds the state already changed, so onStarted runs once for each
    // start.
    if (generation != generation_ || state_.kind != State::Kind::connecting || !station_) return;
    timeout_->cancel();
    setState({State::Kind::playing, {}});
    if (onStarted) onStarted(*station_);
    updateNowPlaying();
}

void Player::timedOut(int64_t generation) {
    if (generation != generation_ || state_.kind != State::Kind::connecting) return;
    // The text names 15 seconds while the timer uses startTimeout, so change both together.
    fail(tr("The stream didn’t start within 15 seconds.").toStdString(), generation);
}

void Player::fail(std::optional<std::string> message, int64_t generation, FailureCause cause) {
    // One start fails at most once, so a repeated report cannot count twice against the station.
    if (generation != generation_ || !station_ || state_.kind == State::Kind::failed) return;
    teardown();
    engine_->setItem({}, generation_);
    itemURL_.clear();
    const std::string text =
        message && !message->empty() ? *message : tr("The stream didn’t answer.").toStdString();
    setState(State::failed(text));
    // What the stream last announced is not on the air any more.
    setSong(std::nullopt);
    // Called once state and song are settled, so the callback finds the player already failed.
    if (onFailed) onFailed(*station_, text, cause);
    updateNowPlaying();
}

void Player::handleMetadata(const MetadataBatch& batch, int64_t generation) {
    if (generation != generation_ || !station_) return;
    const std::string_view stationName = station_->name;
    std::optional<Song> song = SongParser::song(batch.pairs, stationName);
    // ID3 data is consulted only when the pairs yield no song.
    if (!song && batch.id3) song = ID3::song(std::span<const uint8_t>(*batch.id3), stationName);
    // A batch without a song leaves the last one showing, and a repeated announcement doesn't
    // reach onSong again.
    if (!song || song == song_) return;
    setSong(std::move(song));
    if (onSong) onSong(*song_, *station_);
    updateNowPlaying();
}

void Player::handleRemoteCommand(RemoteCommand command) {
    // Queued, so the command runs on the player's own thread after the caller has returned.
    QMetaObject::invokeMethod(
        this, [this, command] { performRemoteCommand(command); }, Qt::QueuedConnection);
}

void Player::performRemoteCommand(RemoteCommand command) {
    switch (command) {
        case RemoteCommand::togglePlayPause:
            toggle();
            break;
        case RemoteCommand::play:
            // Connecting already shows as playing, so play then has nothing to do.
            if (!state_.playingOrConnecting()) toggle();
            break;
        case RemoteCommand::pause:
            // toggle() works both ways, so without this test a pause command would restart a
            // paused stream.
            if (state_.kind == State::Kind::playing) toggle();
            break;
        case RemoteCommand::stop:
            stop();
            break;
        case RemoteCommand::nextTrack:
            if (onNext) onNext();
            break;
        case RemoteCommand::previousTrack:
            if (onPrevious) onPrevious();
            break;
    }
}

void Player::updateNowPlaying() {
    NowPlaying now;
    if (station_) {
        NowPlaying::Info info;
        // The station's name stands in for what the song lacks: without a song it fills title,
        // artist and album, and with a song that names no artist it fills the artist.
        info.title = song_ ? song_->title : station_->name;
        info.artist = song_ && song_->artist ? *song_->artist : station_->name;
        info.albumTitle = station_->name;
        now.info = std::move(info);
        switch (state_.kind) {
            case State::Kind::connecting:
            case State::Kind::playing:
                now.playbackState = PlaybackState::playing;
                break;
            case State::Kind::paused:
                now.playbackState = PlaybackState::paused;
                break;
            case State::Kind::idle:
            case State::Kind::failed:
                now.playbackState = PlaybackState::stopped;
                break;
        }
    }
    nowPlaying_ = std::move(now);
    emit nowPlayingChanged();
    publishToControls();
}

void Player::setMediaControls(MediaControls* controls) {
    // The old controls lose their handlers before they are replaced, so they can't call this
    // player any more. Passing null only detaches.
    if (controls_) {
        controls_->setCommandHandler({});
        controls_->setVolumeHandler({});
    }
    controls_ = controls;
    if (!controls_) return;
    controls_->setCommandHandler([this](RemoteCommand command) { handleRemoteCommand(command); });
    // The desktop's volume goes where the slider's goes, on the same scale and held to its range.
    controls_->setVolumeHandler([this](double level) {
        // NaN is ignored here rather than replaced by the default volume; infinite levels are
        // clamped to 0 or 1.
        if (std::isnan(level)) return;
        const auto clamped = static_cast<float>(std::clamp(level, 0.0, 1.0));
        QMetaObject::invokeMethod(
            this, [this, clamped] { setMixerVolume(clamped); }, Qt::QueuedConnection);
    });
    // New controls show the present state at once instead of waiting for the next change.
    publishToControls();
}

void Player::publishToControls() {
    if (controls_) controls_->publish(nowPlaying_, static_cast<double>(mixerVolume()));
}

}  // namespace tolvane
