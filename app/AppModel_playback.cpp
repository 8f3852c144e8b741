#include <QPointer>

#include "app/AppModel.h"

namespace tolvane {

void AppModel::hookPlayer() {
    // The player outlives no model, but its callbacks may be copied elsewhere; each holds the
    // model weakly.
    QPointer<AppModel> self(this);
    player_->onStarted = [self](const Station& station) {
        if (self) self->handleStarted(station);
    };
    player_->onFailed = [self](const Station& station, const std::string& message) {
        if (self) self->handleFailed(station, message);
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
}

void AppModel::handleStarted(const Station&) {}

void AppModel::handleFailed(const Station&, const std::string&) {}

void AppModel::handleSong(const Song&, const Station&) {}

void AppModel::stepFavorite(int) {}

}  // namespace tolvane
