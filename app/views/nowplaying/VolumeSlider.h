#pragma once

#include <QSlider>

namespace tolvane {

class Player;

// The player's volume from 0 to 1 without steps: moving it writes the volume at once, and the ends
// give exactly 0 and 1.
class VolumeSlider : public QSlider {
    Q_OBJECT

public:
    static constexpr int width = 90;
    static constexpr int resolution = 1000;

    explicit VolumeSlider(Player& player, QWidget* parent = nullptr);

    static float volumeAt(int position) { return static_cast<float>(position) / resolution; }
    static int positionOf(float volume);

private:
    Player& player_;
};

}  // namespace tolvane
