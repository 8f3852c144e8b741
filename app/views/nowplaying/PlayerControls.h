#pragma once

#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace tolvane {

class AppModel;

// Previous and next favourite, play or pause, and the favourite toggle of the player's station.
// Never disabled: without a station the model decides what a press does.
class PlayerControls : public QWidget {
    Q_OBJECT

public:
    struct Measures {
        int spacing;
        int symbol;     // previous, next and the heart
        int playPause;  // the play/pause symbol
    };
    static Measures measures(bool large);

    PlayerControls(AppModel& model, bool large, QWidget* parent = nullptr);

    QToolButton* playPauseButton() const { return playPause_; }
    QToolButton* favoriteButton() const { return favorite_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QToolButton* addButton(const QString& objectName, int side);
    void refresh();

    AppModel& model_;
    Measures measures_;
    QHBoxLayout* row_;
    QToolButton* previous_;
    QToolButton* playPause_;
    QToolButton* next_;
    QToolButton* favorite_;
};

}  // namespace tolvane
