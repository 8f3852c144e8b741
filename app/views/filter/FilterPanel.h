#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/views/filter/FacetPicker.h"
#include "kit/query/FacetCounts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace tolvane {

class AppModel;
class Chip;

// The content of the Filters popup: every criterion of the model's filter but the search text and
// the tags. Each control writes the whole filter with its one field changed at once.
class FilterPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 380;
    static constexpr size_t facetLimit = 120;
    static constexpr std::array<int64_t, 7> bitrateOptions = {32, 64, 96, 128, 192, 256, 320};

    explicit FilterPanel(AppModel& model, QWidget* parent = nullptr);

    static std::vector<FacetPicker::Value> countryValues(const std::vector<FacetCount>& facet);
    static std::vector<FacetPicker::Value> languageValues(const std::vector<FacetCount>& facet);

    FacetPicker& countryPicker() { return *countries_; }
    FacetPicker& languagePicker() { return *languages_; }

private:
    void readFilter();
    void readFacets();
    void readCount();
    void write(const std::function<void(StationFilter&)>& change);
    QComboBox* bitrateCombo(const QString& label, const char* name);
    static void showBound(QComboBox* combo, std::optional<int64_t> bound);
    QCheckBox* streamSwitch(const QString& text, const char* name, bool StationFilter::*field);

    AppModel& model_;
    FacetPicker* countries_;
    FacetPicker* languages_;
    QComboBox* minBitrate_;
    QComboBox* maxBitrate_;
    std::vector<Chip*> codecChips_;
    std::vector<std::pair<QCheckBox*, bool StationFilter::*>> switches_;
    QPushButton* clear_;
    QLabel* count_;
};

}  // namespace tolvane
