#pragma once

#include <QLocale>
#include <QScrollArea>
#include <QString>

#include <vector>

#include "kit/query/FacetCounts.h"

class QLabel;
class QVBoxLayout;

namespace tolvane {

class AppModel;
class AdaptiveGridLayout;
class BoardCard;
class FlowLayout;

// The Discover section: the mood boards as cards, the most common genres and the countries with
// the most stations; each hands over to the model's station list. Keeps nothing of its own.
class DiscoverScreen : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int cardMinWidth = 210;
    static constexpr int cardMaxWidth = 320;
    static constexpr int cardSpacing = 14;
    static constexpr int countryLimit = 30;

    // The countries shown: the facet's first countryLimit entries.
    static std::vector<FacetCount> shownCountries(const std::vector<FacetCount>& facet);
    // "flag name · count"; the code stands in for a name the locale lacks.
    static QString countryTitle(const FacetCount& country, const QLocale& locale = QLocale());

    explicit DiscoverScreen(AppModel& model, QWidget* parent = nullptr);

    const std::vector<BoardCard*>& cards() const { return cards_; }
    AdaptiveGridLayout& grid() { return *grid_; }
    QWidget& genres() { return *genres_; }
    QWidget& countries() { return *countries_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* heading(const QString& text);
    void readCounts();
    void readTags();
    void readCountries();
    void restyle();

    AppModel& model_;
    QWidget* content_;
    QLabel* moodsNote_;
    AdaptiveGridLayout* grid_;
    std::vector<BoardCard*> cards_;
    QWidget* genres_;
    FlowLayout* genreFlow_;
    QWidget* countries_;
    FlowLayout* countryFlow_;
};

}  // namespace tolvane
