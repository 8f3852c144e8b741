#pragma once

#include <QToolButton>

class QActionGroup;
class QMenu;

namespace tolvane {

class Player;

// The compact choice of the player's audio output: a menu of "System default" and the outputs the
// engine finds, listed afresh each time it opens. Choosing one moves the sound there at once.
class AudioOutputButton : public QToolButton {
    Q_OBJECT

public:
    AudioOutputButton(Player& player, QSize frame, QWidget* parent = nullptr);

    // Lists the outputs again; a press does this before the menu shows.
    void refreshMenu();
    QMenu* outputMenu() const { return menu_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applySymbol();

    Player& player_;
    QMenu* menu_;
    QActionGroup* group_;
};

}  // namespace tolvane
