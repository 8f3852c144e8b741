#pragma once

#include <QString>
#include <QWidget>

#include <vector>

#include "kit/station/Station.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tolvane {

class AppModel;
class LogoCache;
class OneLineLabel;
class StationIconWidget;
class StatusLine;
class WindowRegistry;

// The small panel of the tray icon: what plays with its controls, volume and output, a search of
// the catalog (or the first favourites and recent stations), and buttons that bring the main
// window forward or quit.
class MiniPlayerView : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 330;
    static constexpr int listHeight = 230;
    static constexpr std::size_t favoritesLimit = 12;
    static constexpr std::size_t recentsLimit = 5;
    static constexpr std::size_t stationsLimit = 12;

    struct Section {
        QString title;
        std::vector<Station> stations;
    };

    // `windows` opens "main"; `logos` may be none: stations then show their monograms.
    MiniPlayerView(AppModel& model, WindowRegistry& windows, LogoCache* logos = nullptr,
                   QWidget* parent = nullptr);

    // The sections for `query`, empty ones left out: "Favorites" and "Recents" for no text at all,
    // else "Stations" from one query of the catalog's index.
    static std::vector<Section> sections(AppModel& model, const QString& query);

    // Brings the program forward with its main window.
    void openMain();

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTint();
    void refreshHeader();
    void refreshList();

    AppModel& model_;
    WindowRegistry& windows_;
    LogoCache* logos_;
    QLabel* nothing_;
    StationIconWidget* icon_;
    QWidget* names_;
    OneLineLabel* name_;
    StatusLine* status_;
    QLineEdit* search_;
    QWidget* listContent_;
    QVBoxLayout* list_;
};

}  // namespace tolvane
