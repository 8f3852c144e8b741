#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include <algorithm>

#include "app/AppModel.h"
#include "kit/base/Text.h"
#include "kit/metadata/Playlist.h"

namespace tolvane {

namespace {

// Station names are outside text: they are only ever an argument, never the template.
std::string withName(const QString& text, const Station& station) {
    return text.arg(QString::fromStdString(station.name)).toStdString();
}

}  // namespace

void AppModel::hookPlayer() {
    // The player outlives no model, but its callbacks may be copied elsewhere; each holds the
    // model weakly.
    QPointer<AppModel> self(this);
    player_->onStarted = [self](const Station& station) {
        if (self) self->handleStarted(station);
    };
    player_->onFailed = [self](const Station& station, const std::string& message, FailureCause cause) {
        if (self) self->handleFailed(station, message, cause);
    };
    player_->onSong = [self](const Song& song, const Station& station) {
        if (self) self->handleSong(song, station);
    };
    player_->onNext = [self] {
        if (self) self->stepFavorite(+1);
    };
    player_->onPrevious = [self] {
        if (self) self->stepFavorite(-1);
    };
    player_->onRestart = [self](const Station& station) {
        if (self) self->restart(station);
    };
    // Whoever stops the player, nothing asked for before may start afterwards.
    connect(player_.get(), &Player::stopped, this, &AppModel::endPendingPlay);
}

void AppModel::endPendingPlay() {
    ++playRequest_;
    pendingPlay_.reset();
    for (PlaylistRead& read : playlistReads_) read.thread.request_stop();
}

void AppModel::play(const Station& station) {
    if (!library_.isAvailable(station.id)) {
        postNotice(
            withName(tr("%1 was removed from the station directory, so Tolvane doesn’t play it."), station));
        return;
    }
    const std::optional<Url> address = station.streamURL();
    if (!address || !address->isHTTPOrHTTPS()) {
        postNotice(withName(tr("%1 has no stream address Tolvane can play."), station));
        return;
    }
    if (offline_) {
        player_->setStation(station);
        player_->setSong(std::nullopt);
        player_->setState({Player::State::Kind::playing, {}});
        return;
    }
    if (const auto& current = player_->station();
        current && current->id == station.id && player_->state().kind == Player::State::Kind::connecting)
        return;

    startStream(station, *address);

    // The report's answer and any failure are of no use to the player.
    client_->run<std::optional<Url>>(
        this,
        [id = station.id](RadioBrowserClient& client, std::stop_token stop) {
            return client.click(id, stop);
        },
        [](DirectoryClient::Outcome<std::optional<Url>>) {});
}

void AppModel::startStream(const Station& station, const Url& address) {
    // A newer play makes every earlier one moot: its playlist read is stopped and its answer dropped.
    endPendingPlay();
    const int64_t request = playRequest_;
    if (Playlist::isPlaylist(address)) {
        pendingPlay_ = station.id;
        resolvePlaylist(address, [this, request, station, address](std::optional<Url> resolved) {
            if (request != playRequest_) return;
            pendingPlay_.reset();
            player_->start(station, resolved.value_or(address).text);
        });
    } else {
        player_->start(station, address.text);
    }
}

void AppModel::restart(const Station& station) {
    // The playlist is read again: the address it gave last time may be the one that failed.
    if (const std::optional<Url> address = station.streamURL(); address && address->isHTTPOrHTTPS())
        startStream(station, *address);
}

void AppModel::resolvePlaylist(const Url& url, std::function<void(std::optional<Url>)> done) {
    std::erase_if(playlistReads_, [](const PlaylistRead& read) { return read.finished->load(); });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    QPointer<AppModel> self(this);
    std::jthread thread([transport = transport_, url, finished, self, done = std::move(done),
                         userAgent = RadioBrowserClient::defaultUserAgent()](std::stop_token stop) {
        std::optional<Url> answer = fetchPlaylist(*transport, url, userAgent, stop);
        if (QCoreApplication* app = QCoreApplication::instance(); app && !stop.stop_requested())
            QMetaObject::invokeMethod(
                app,
                [self, done, answer = std::move(answer)] {
                    if (self) done(answer);
                },
                Qt::QueuedConnection);
        finished->store(true);
    });
    playlistReads_.push_back({std::move(thread), std::move(finished)});
}

std::optional<Url> AppModel::fetchPlaylist(HTTPTransport& transport, const Url& url,
                                           const std::string& userAgent, std::stop_token stop) {
    HTTPRequest request;
    request.url = url.text;
    // Most playlists are served over http and many move to another http address; a playlist
    // read over https never continues over http.
    request.redirects = RedirectRule::noDowngrade;
    request.headers = {{"User-Agent", userAgent}};
    request.idleTimeout = playlistTimeout;
    request.connectTimeout = playlistTimeout;
    // The transport stops reading once the body passes this, so an endless stream behind a
    // playlist address costs no more than the limit.
    request.maxBodyBytes = playlistSizeLimit - 1;
    HTTPResponse response;
    try {
        response = transport.data(request, stop);
    } catch (...) {
        return std::nullopt;
    }
    // Whatever the status, the body is read.
    const std::string text =
        text::isValidUTF8(response.body)
            ? std::move(response.body)
            : QString::fromLatin1(response.body.data(), qsizetype(response.body.size())).toStdString();
    std::vector<Url> urls = Playlist::urls(text);
    if (urls.empty()) return std::nullopt;
    return std::move(urls.front());
}

void AppModel::togglePlay() {
    if (player_->station()) {
        player_->toggle();
        return;
    }
    std::optional<Station> station;
    if (Stations selected = selectedStations(); !selected.empty())
        station = std::move(selected.front());
    else if (!library_.favorites.empty())
        station = library_.favorites.front().station;
    if (station)
        play(*station);
    else
        player_->toggle();
}

void AppModel::stepFavorite(int64_t step) {
    std::vector<const Station*> candidates;
    for (const Favorite& favorite : library_.favorites)
        if (library_.isAvailable(favorite.station.id)) candidates.push_back(&favorite.station);
    if (candidates.empty()) return;
    const auto count = int64_t(candidates.size());
    int64_t position = step > 0 ? -1 : 0;
    if (const auto& current = player_->station()) {
        const auto it = std::find_if(candidates.begin(), candidates.end(),
                                     [&](const Station* s) { return s->id == current->id; });
        if (it != candidates.end()) position = it - candidates.begin();
    }
    const int64_t next = ((position + step) % count + count) % count;
    // play may change the library, so the station is copied first.
    const Station station = *candidates[size_t(next)];
    play(station);
}

void AppModel::playFavorite(int64_t n) {
    if (n < 1 || n > int64_t(library_.favorites.size())) return;
    const Station station = library_.favorites[size_t(n - 1)].station;
    play(station);
}

void AppModel::handleStarted(const Station& station) {
    if (!persist_) return;
    editLibrary([&](Library& library) { library.clearFailure(station.id); });
    editLibrary([&](Library& library) { library.recordRecent(station, clock().now()); });
}

void AppModel::handleFailed(const Station& station, const std::string& message, FailureCause cause) {
    // The station failed while a new start of it waited for its playlist: that start is given up
    // with it, or a station hidden just now would start again.
    if (pendingPlay_ == station.id) endPendingPlay();
    if (cause == FailureCause::thisMachine) {
        // Both are one pass over the template, so the station's name is never read as one.
        postNotice(tr("%1 didn’t play. %2")
                       .arg(QString::fromStdString(station.name), QString::fromStdString(message))
                       .toStdString());
        return;
    }
    bool hidden = false;
    editLibrary([&](Library& library) { hidden = library.recordFailure(station.id); });
    if (hidden)
        postNotice(withName(tr("%1 didn’t play twice in a row, so it’s hidden. Hidden Stations in the "
                               "sidebar brings it back."),
                            station));
    else
        postNotice(withName(tr("%1 didn’t start. The station may be off the air right now."), station));
}

void AppModel::handleSong(const Song& song, const Station& station) {
    if (!persist_) return;
    editLibrary([&](Library& library) { library.recordSong(song, station, clock().now()); });
}

}  // namespace tolvane
