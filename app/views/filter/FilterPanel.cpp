/*
 * Builds the controls of the filter popup and keeps them in step with the model in both
 * directions. An edit made in a picker, combo box, chip or switch goes through write, which
 * changes a copy of the model's filter and hands it back with setFilter. The model's change
 * signals come back through readFilter, readFacets and readCount, which refresh what the controls
 * show. The panel holds no filter of its own, so a control is right only as long as those reads
 * follow each change. The constructor runs all three once at its end to show the starting state.
 */
#include "app/views/filter/FilterPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppModel.h"
#include "app/views/list/EmptyList.h"
#include "app/views/toolkit/Chip.h"
#include "app/views/toolkit/Countries.h"
#include "app/views/toolkit/Counts.h"
#include "app/views/toolkit/FlowLayout.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Words.h"
#include "kit/station/Codec.h"

namespace tolvane {

FilterPanel::FilterPanel(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      countries_(new FacetPicker(tr("Country"), this)),
      languages_(new FacetPicker(tr("Language"), this)),
      clear_(new QPushButton(tr("Clear Filters"), this)),
      count_(new QLabel(this)) {
    setObjectName(QStringLiteral("filterPanel"));
    setFixedWidth(panelWidth);
    auto* form = new QVBoxLayout(this);
    form->setSpacing(10);

    auto* where = new QGroupBox(tr("Where and what language"), this);
    auto* whereColumn = new QVBoxLayout(where);
    whereColumn->setSpacing(10);
    countries_->setObjectName(QStringLiteral("countryPicker"));
    languages_->setObjectName(QStringLiteral("languagePicker"));
    whereColumn->addWidget(countries_);
    whereColumn->addWidget(languages_);
    form->addWidget(where);

    auto* sound = new QGroupBox(tr("Sound"), this);
    auto* soundForm = new QFormLayout(sound);
    minBitrate_ = bitrateCombo(tr("Lowest bitrate"), "minBitrateCombo");
    maxBitrate_ = bitrateCombo(tr("Highest bitrate"), "maxBitrateCombo");
    soundForm->addRow(tr("Lowest bitrate"), minBitrate_);
    soundForm->addRow(tr("Highest bitrate"), maxBitrate_);
    // Six chips do not fit beside the label in the panel's width: they wrap onto a second line.
    auto* codecRow = new QHBoxLayout;
    codecRow->setSpacing(6);
    // Top alignment keeps the label beside the first line of chips when they wrap.
    codecRow->addWidget(new QLabel(tr("Codec"), sound), 0, Qt::AlignTop);
    codecRow->addStretch(1);
    auto* codecs = new QWidget(sound);
    auto* codecFlow = new FlowLayout(6, codecs);
    codecFlow->setContentsMargins(0, 0, 0, 0);
    for (std::string_view codec : Codec::all) {
        const std::string name(codec);
        // The title must stay the plain codec name, since readFilter looks it up in the filter's
        // codecs to decide whether the chip is selected. The name is captured by value because the
        // handler outlives this pass of the loop.
        auto* chip = new Chip(
            QString::fromStdString(name), QString(), false, false,
            [this, name] {
                // Toggles the codec: erase returns 0 when the name was not in the set, and only
                // then is it inserted. A first click adds the codec, a second removes it.
                write([&](StationFilter& f) {
                    if (!f.codecs.erase(name)) f.codecs.insert(name);
                });
            },
            codecs);
        chip->setObjectName(QStringLiteral("codecChip_") + QString::fromStdString(name));
        codecChips_.push_back(chip);
        codecFlow->addWidget(chip);
    }
    // The height of wrapped chips depends on the width they are given, and the policy says so to
    // the layouts around them.
    QSizePolicy flowPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    flowPolicy.setHeightForWidth(true);
    codecs->setSizePolicy(flowPolicy);
    codecRow->addWidget(codecs, 4);
    soundForm->addRow(codecRow);
    form->addWidget(sound);

    auto* stream = new QGroupBox(tr("Stream"), this);
    auto* streamColumn = new QVBoxLayout(stream);
    streamColumn->addWidget(
        streamSwitch(tr("Working streams only"), "workingOnlySwitch", &StationFilter::workingOnly));
    // streamSwitch has just appended its box to switches_, so back() is the working streams
    // switch. Another streamSwitch call placed before this line would move the tooltip to the
    // wrong box.
    switches_.back().first->setToolTip(
        tr("Stream health: only stations whose last directory check succeeded"));
    streamColumn->addWidget(streamSwitch(tr("HTTPS only"), "httpsOnlySwitch", &StationFilter::httpsOnly));
    streamColumn->addWidget(streamSwitch(tr("HLS only"), "hlsOnlySwitch", &StationFilter::hlsOnly));
    streamColumn->addWidget(
        streamSwitch(tr("Popular now (more plays today)"), "popularNowSwitch", &StationFilter::popularNow));
    form->addWidget(stream);

    auto* footer = new QHBoxLayout;
    clear_->setObjectName(QStringLiteral("panelClearFilters"));
    footer->addWidget(clear_);
    footer->addStretch(1);
    count_->setObjectName(QStringLiteral("panelCount"));
    footer->addWidget(count_);
    form->addLayout(footer);

    // The picker hands over its whole selection, which replaces the set in the filter rather than
    // adding to it.
    connect(countries_, &FacetPicker::selectionEdited, this,
            [this](const TextSet& s) { write([&](StationFilter& f) { f.countries = s; }); });
    connect(languages_, &FacetPicker::selectionEdited, this,
            [this](const TextSet& s) { write([&](StationFilter& f) { f.languages = s; }); });
    // Which criteria survive clearing is decided by EmptyList::clearedFilter, starting from the
    // filter as it is at the click.
    connect(clear_, &QPushButton::clicked, this,
            [this] { model_.setFilter(EmptyList::clearedFilter(model_.filter())); });
    connect(&model_, &AppModel::filterChanged, this, &FilterPanel::readFilter);
    connect(&model_, &AppModel::facetsChanged, this, &FilterPanel::readFacets);
    connect(&model_, &AppModel::resultsChanged, this, &FilterPanel::readCount);
    // These reads use the combo boxes, chips and switches made above, so they have to come after
    // them. minBitrate_ and maxBitrate_ have no value at all until bitrateCombo has run.
    readFacets();
    readFilter();
    readCount();
}

// Takes the first facetLimit entries in the order given, so the facet's order decides which ones
// are offered: of 300 countries the last 180 are dropped. The raw code stays the value, and only
// the label gets the flag and the name.
std::vector<FacetPicker::Value> FilterPanel::countryValues(const std::vector<FacetCount>& facet) {
    std::vector<FacetPicker::Value> out;
    for (size_t i = 0; i < std::min(facet.size(), facetLimit); ++i) {
        const QString code = QString::fromStdString(facet[i].value);
        out.push_back(
            {facet[i].value, flagEmoji(code) + u' ' + countryName(code, QString()), facet[i].count});
    }
    return out;
}

// Cut off like countryValues. Capitals go into the label only, and the value keeps the facet's own
// spelling.
std::vector<FacetPicker::Value> FilterPanel::languageValues(const std::vector<FacetCount>& facet) {
    std::vector<FacetPicker::Value> out;
    for (size_t i = 0; i < std::min(facet.size(), facetLimit); ++i)
        out.push_back(
            {facet[i].value, capitalizeWords(QString::fromStdString(facet[i].value)), facet[i].count});
    return out;
}

// Starts from the model's current filter, so criteria that the change does not touch are carried
// over. The change runs before this returns, which is why callers can pass lambdas that capture
// their locals by reference.
void FilterPanel::write(const std::function<void(StationFilter&)>& change) {
    StationFilter f = model_.filter();
    change(f);
    model_.setFilter(std::move(f));
}

// The object name does more than label the widget: "minBitrateCombo" makes the box write
// minBitrate, and any other name makes it write maxBitrate. Renaming it means changing the
// comparison below too.
QComboBox* FilterPanel::bitrateCombo(const QString& label, const char* name) {
    auto* combo = new QComboBox(this);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setAccessibleName(label);
    // The invalid QVariant stands for no bound. The handler turns it into nullopt, and showBound
    // finds this item when the filter has none.
    combo->addItem(tr("Any"), QVariant());
    for (int64_t n : bitrateOptions) combo->addItem(tr("%1 kbps").arg(n), QVariant::fromValue<qint64>(n));
    const bool lowest = combo->objectName() == QLatin1String("minBitrateCombo");
    // Only a choice of the user's writes; showing the model's bound does not.
    connect(combo, &QComboBox::activated, this, [this, combo, lowest](int index) {
        const QVariant v = combo->itemData(index);
        const std::optional<int64_t> bound = v.isValid() ? std::optional(v.toLongLong()) : std::nullopt;
        write([&](StationFilter& f) { (lowest ? f.minBitrate : f.maxBitrate) = bound; });
    });
    return combo;
}

// Selects the item for the bound after removing an extra item left by an earlier call. With 8
// fixed items, a bound of 160 is added at index 8 and selected; a later bound of 128 removes that
// item and selects index 4.
void FilterPanel::showBound(QComboBox* combo, std::optional<int64_t> bound) {
    // A bound that is no option (a collection saved elsewhere) gets an item of its own at the end.
    constexpr int options = int(bitrateOptions.size()) + 1;
    while (combo->count() > options) combo->removeItem(options);
    // Both sides hold a qint64 or nothing, so the comparison with the item data works for a bound
    // and for none.
    const QVariant wanted = bound ? QVariant::fromValue<qint64>(*bound) : QVariant();
    int index = -1;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i) == wanted) index = i;
    // Only a real bound gets here, because a missing one has already matched the "Any" item. That
    // is what allows the dereference.
    if (index < 0) {
        combo->addItem(tr("%1 kbps").arg(*bound), wanted);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// The member pointer ties the box to one flag of the filter: the handler writes through it and
// readFilter reads through it. A new switch therefore needs only a call to this method.
QCheckBox* FilterPanel::streamSwitch(const QString& text, const char* name, bool StationFilter::*field) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QString::fromLatin1(name));
    // clicked comes from the user's action and not from setChecked, so readFilter can set the box
    // without writing the filter back.
    connect(box, &QCheckBox::clicked, this,
            [this, field](bool on) { write([&](StationFilter& f) { f.*field = on; }); });
    switches_.emplace_back(box, field);
    return box;
}

void FilterPanel::readFilter() {
    const StationFilter& f = model_.filter();
    countries_->setSelection(f.countries);
    languages_->setSelection(f.languages);
    showBound(minBitrate_, f.minBitrate);
    showBound(maxBitrate_, f.maxBitrate);
    for (Chip* chip : codecChips_) chip->setSelected(f.codecs.count(chip->title().toStdString()) > 0);
    for (auto& [box, field] : switches_) box->setChecked(f.*field);
    clear_->setEnabled(f.activeCount() > 0);
}

void FilterPanel::readFacets() {
    countries_->setValues(countryValues(model_.countryFacet()));
    languages_->setValues(languageValues(model_.languageFacet()));
}

// Counts the results the model holds now. The text colour is worked out anew from the panel's
// palette on each call.
void FilterPanel::readCount() {
    const auto n = qint64(model_.results().size());
    count_->setText(stationCount(n));
    QPalette secondary = count_->palette();
    secondary.setColor(QPalette::WindowText, Style::fg(Style::Level::secondary, palette()));
    count_->setPalette(secondary);
}

}  // namespace tolvane
