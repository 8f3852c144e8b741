#pragma once

#include <QColor>
#include <QString>

#include "app/views/toolkit/OneLineLabel.h"

namespace tolvane {

class Player;

// One line on what the player does: connecting, paused, its failure in orange, the song, or the
// station's technical details. Follows the player by itself.
class StatusLine : public OneLineLabel {
    Q_OBJECT

public:
    enum class Tone { primary, secondary, warning };
    struct Content {
        QString text;
        Tone tone = Tone::secondary;

        friend bool operator==(const Content&, const Content&) = default;
    };

    // The orange of failures, readable on light and dark backgrounds.
    static QColor warningColor();
    static Content content(const Player& player);

    explicit StatusLine(Player& player, QWidget* parent = nullptr);

    Tone tone() const { return tone_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    Player& player_;
    Tone tone_ = Tone::secondary;
    bool refreshing_ = false;
};

}  // namespace tolvane
