#pragma once

#include <QLocale>
#include <QTime>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "kit/library/Library.h"
#include "kit/metadata/Song.h"
#include "kit/station/Station.h"

class QLabel;
class QVBoxLayout;

namespace tolvane {

class AppModel;
class FitLabel;
class LogoCache;
class OneLineLabel;
class PlayerControls;
class StationIconWidget;

// The window "nowplaying": what plays in large type over the theme's gradient, always dark, with
// the large controls and the songs heard earlier on the same station beside it.
class BigNowPlayingView : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 820;
    static constexpr int minimumHeight = 520;
    static constexpr int defaultWidth = 1200;
    static constexpr int defaultHeight = 720;
    static constexpr int sideWidth = 300;
    static constexpr std::size_t earlierLimit = 8;

    // `logos` may be none: the station then shows its monogram.
    explicit BigNowPlayingView(AppModel& model, LogoCache* logos = nullptr, QWidget* parent = nullptr);

    // Makes the window in `window` when there is none, then shows it and brings it forward in the
    // state it was left in (full screen, maximised), only no longer minimised.
    static void open(std::unique_ptr<BigNowPlayingView>& window, AppModel& model, LogoCache* logos = nullptr);

    // The newest plays of `station` in `history` (newest first) other than `current`, at most 8.
    static std::vector<SongPlay> earlierPlays(const std::vector<SongPlay>& history,
                                              const std::optional<Station>& station,
                                              const std::optional<Song>& current);
    // The second line of an earlier play: its artist and the time of day it was heard.
    static QString playDetails(const SongPlay& play);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();
    void refresh();
    void refreshEarlier();

    AppModel& model_;
    QLabel* nothing_;
    QWidget* header_;
    StationIconWidget* icon_;
    OneLineLabel* name_;
    OneLineLabel* details_;
    FitLabel* title_;
    OneLineLabel* artist_;
    QLabel* live_;
    PlayerControls* controls_;
    QWidget* side_;
    QVBoxLayout* earlierList_;
};

}  // namespace tolvane
