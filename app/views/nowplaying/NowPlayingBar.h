#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace tolvane {

class AppModel;
class Station;
class LogoCache;
class OneLineLabel;
class PlayerControls;
class StationIconWidget;
class StatusLine;
class VolumeSlider;
class AudioOutputButton;

// The strip at the foot of the main window's detail column: what plays (or a hint when nothing
// does), where it comes from with a link to its website, and the playback controls, the volume,
// the output choice and the button of the big now-playing window.
class NowPlayingBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnMaximumWidth = 420;

    // `logos` may be none: the station then shows its monogram.
    explicit NowPlayingBar(AppModel& model, LogoCache* logos = nullptr, QWidget* parent = nullptr);

    // "<flag> <country name>", the flag only for a two-character code.
    static QString countryText(const Station& station);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyColors();

    AppModel& model_;
    QWidget* hint_;
    QLabel* hintSymbol_;
    QLabel* hintText_;
    StationIconWidget* icon_;
    QWidget* column_;
    OneLineLabel* name_;
    StatusLine* status_;
    OneLineLabel* country_;
    QToolButton* website_;
    QLabel* speaker_;
    QToolButton* bigMode_;
};

}  // namespace tolvane
