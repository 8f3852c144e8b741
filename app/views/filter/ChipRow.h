#pragma once

#include <QScrollArea>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "kit/query/MoodBoard.h"
#include "kit/query/StationFilter.h"

class QHBoxLayout;

namespace tolvane {

class AppModel;

// The second line of the filter bar: one selected, removable chip per active criterion of the
// model's filter, a divider, the required tags, then the most common tags as suggestions.
class ChipRow : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int maxSuggestions = 24;

    // What a chip stands for; a click takes that criterion away (or adds the suggested tag).
    enum class Criterion {
        anyTags,
        country,
        language,
        bitrate,
        codec,
        httpsOnly,
        hlsOnly,
        popularNow,
        includingBroken,
        divider,
        tag,
        suggestion
    };

    struct Spec {
        Criterion criterion = Criterion::divider;
        std::string value;  // the country code, language, codec or tag
        QString title;
        QString symbol;
        bool selected = false;
        bool removable = false;

        friend bool operator==(const Spec&, const Spec&) = default;
    };

    explicit ChipRow(AppModel& model, QWidget* parent = nullptr);

    // The chips for `filter`, in order, with a divider entry between criteria and tags.
    static std::vector<Spec> specs(const StationFilter& filter, const std::vector<TopTag>& topTags,
                                   const std::vector<MoodBoard>& boards);
    // The bitrate chip's title; empty when neither bound is set.
    static QString bitrateRangeLabel(const StationFilter& filter);
    // Runs the chip's action on the model.
    static void activate(AppModel& model, const Spec& spec);

    const std::vector<Spec>& shown() const { return specs_; }
    bool isEmpty() const { return specs_.empty(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The chips were made again from the filter and the top tags.
    void rebuilt();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    AppModel& model_;
    std::vector<MoodBoard> boards_;
    std::vector<Spec> specs_;
    QWidget* strip_;
    QHBoxLayout* chips_;
    int chipHeight_;
};

}  // namespace tolvane
