#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QVector>

#include <optional>

#include "app/views/palette/PaletteItem.h"
#include "kit/query/MoodBoard.h"

class QLabel;
class QLineEdit;
class QListView;

namespace tolvane {

class AppModel;
class LogoCache;
class PaletteListModel;

// The floating panel in which the user types a few letters and runs what they name. Made anew
// each time the palette opens; its list follows the model while it is open.
class CommandPalette : public QFrame {
    Q_OBJECT

public:
    static constexpr int panelWidth = 600;
    static constexpr int listMaxHeight = 380;
    static constexpr int startFavorites = 9;
    static constexpr int startCommands = 11;
    static constexpr int matchedFavorites = 6;
    static constexpr int matchedStations = 12;

    // `logos` may be null: station rows then show monograms.
    CommandPalette(AppModel& model, LogoCache* logos, QWidget* parent = nullptr);

    // The entries for `query`: with no search token the start list (the first favourites, then the
    // first commands), otherwise the genre entry, then the matching places, favourites, catalog
    // stations and commands. No side effects; the catalog's prepared search keys do the matching.
    static QVector<PaletteItem> items(AppModel& model, const QString& query);
    static PaletteItem boardItem(AppModel& model, const MoodBoard& board);
    // With a position (1 to 9) the subtitle names its Play Favorite shortcut.
    static PaletteItem favoriteItem(AppModel& model, std::optional<int> position, const Station& station);
    static PaletteItem stationItem(AppModel& model, const Station& station);

    QString query() const;
    int index() const { return index_; }
    const QVector<PaletteItem>& shownItems() const;
    // Puts the keyboard focus into the text field.
    void focusField();
    // Stops following the model and goes once control is back in the event loop: the palette may
    // be closing from inside its own key or click handler.
    void retire();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void reload(bool toFirstRow);
    void setIndex(int index);
    void runSelected();
    void fitList();

    AppModel& model_;
    QLineEdit* field_;
    QListView* list_;
    QWidget* emptyState_;
    QLabel* empty_;
    PaletteListModel* rows_;
    int index_ = 0;
};

}  // namespace tolvane
