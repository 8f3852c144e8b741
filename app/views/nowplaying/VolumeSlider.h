#pragma once

#include <QSlider>

namespace tolvane {

class Player;

// The player's volume on the sound server's mixer scale, without steps: moving it writes the volume
// at once, and the ends give exactly 0 and 1.
class VolumeSlider : public QSlider {
    Q_OBJECT

public:
    static constexpr int width = 90;
    static constexpr int resolution = 1000;

    explicit VolumeSlider(Player& player, QWidget* parent = nullptr);

    // The mixer level at a position, and the position of a level.
    static float levelAt(int position) { return static_cast<float>(position) / resolution; }
    static int positionOf(float level);

private:
    Player& player_;
};

}  // namespace tolvane
