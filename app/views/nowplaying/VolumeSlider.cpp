/*
 * Ties a slider of whole positions to the player's fractional volume in both directions, without
 * letting one update echo back as another.
 */
#include "app/views/nowplaying/VolumeSlider.h"

#include <QSignalBlocker>

#include <cmath>

#include "app/Player.h"

namespace tolvane {

int VolumeSlider::positionOf(float level) {
    // Rounds to the nearest position, then clamps: 0.3337 gives 334, and 1.2 gives 1000 instead of
    // 1200.
    return std::clamp(static_cast<int>(std::lround(level * resolution)), 0, resolution);
}

VolumeSlider::VolumeSlider(Player& player, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), player_(player) {
    setObjectName(QStringLiteral("volume"));
    setAccessibleName(tr("Volume"));
    setRange(0, resolution);
    setSingleStep(resolution / 50);
    setPageStep(resolution / 10);
    setFixedWidth(width);
    // Set before the connection below, so opening the slider writes no volume.
    setValue(positionOf(player_.mixerVolume()));
    connect(this, &QSlider::valueChanged, this,
            [this](int position) { player_.setMixerVolume(levelAt(position)); });
    connect(&player_, &Player::volumeChanged, this, [this] {
        // Otherwise the rounded position would be written back, turning a level of 0.3337 into
        // 0.334.
        const QSignalBlocker quiet(this);
        setValue(positionOf(player_.mixerVolume()));
    });
}

}  // namespace tolvane
