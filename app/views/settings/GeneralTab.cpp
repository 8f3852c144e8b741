/*
 * Builds the General tab and keeps its widgets and the model in step. A toggled switch calls the
 * model's setter, and the model's change signals lead to the read methods, which copy the present
 * state into the widgets. The constructor creates the widgets, then connects them, then calls each
 * read method once, because the signals report only later changes. Apart from the blocked signals
 * in readSwitches, nothing stands between a setter and the signal that answers it.
 */
#include "app/views/settings/GeneralTab.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/AppModel.h"
#include "app/DateText.h"
#include "app/interfaces/DesktopServices.h"
#include "app/views/settings/FormSection.h"
#include "app/views/toolkit/BusyIndicator.h"

namespace tolvane {

namespace {

// The object name is the same in every language, unlike the translated text, which also serves as
// the accessible name.
QCheckBox* makeSwitch(const QString& text, const QString& name, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setAccessibleName(text);
    return box;
}

// A labelled row: the label leading, the value trailing. Each is read by assistive technology as
// it shows, the title and then the value.
QHBoxLayout* labelledRow(const QString& label, QLabel* value, QWidget* parent) {
    // The layout has no parent until addRow puts it into a panel, which also moves both labels
    // there.
    auto* row = new QHBoxLayout;
    auto* title = new QLabel(label, parent);
    title->setTextFormat(Qt::PlainText);
    row->addWidget(title);
    // The stretch between the two labels pushes the value to the right edge.
    row->addStretch(1);
    value->setTextFormat(Qt::PlainText);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value);
    return row;
}

}  // namespace

// Only a catalog that came from the directory shows its fetch time; any other source gets the
// fixed sentence.
QString GeneralTab::updateText(const Catalog& catalog) {
    if (catalog.source == Catalog::Source::directory)
        return DateText::abbreviatedDateShortTime(catalog.fetched);
    return tr("Not yet (using the list that came with the app)");
}

// desktop may be null; showHidden checks it before use. The model is held by reference and must
// outlive the tab.
GeneralTab::GeneralTab(AppModel& model, DesktopServices* desktop, QWidget* parent)
    : QWidget(parent), model_(model), desktop_(desktop) {
    setObjectName(QStringLiteral("generalTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new GroupedForm(this);
    layout->addWidget(form);

    FormSection* menuBar = form->addSection();
    menuBar_ =
        makeSwitch(tr("Show the mini-player in the system tray"), QStringLiteral("menuBarSwitch"), this);
    menuBar->addRow(menuBar_);

    FormSection* explicitSection = form->addSection(tr("Explicit stations"));
    explicit_ = makeSwitch(tr("Hide explicit stations"), QStringLiteral("explicitSwitch"), this);
    // The visible note is a separate label, so the switch carries its first sentence as a
    // description of its own.
    explicit_->setAccessibleDescription(
        tr("Leaves out stations whose name or tags mark them as adult or explicit."));
    explicitSection->addRow(explicit_);
    explicitSection->addNote(
        tr("Leaves out stations whose name or tags mark them as adult or explicit. Favorites "
           "you saved stay, with a note."));

    FormSection* history = form->addSection(tr("Song history"));
    matching_ = makeSwitch(tr("Match songs with Apple Music"), QStringLiteral("matchingSwitch"), this);
    history->addRow(matching_);
    history->addNote(
        tr("Off: the Search on Apple Music link opens a search on Apple Music for the song. On: "
           "Tolvane asks the Apple Music catalog for the exact song."));

    FormSection* list = form->addSection(tr("Station list"));
    // Digits are tabular in the desktop's usual fonts; Qt 6.4 cannot ask for them.
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("stationCount"));
    list->addRow(labelledRow(tr("Stations"), count_, this));
    updated_ = new QLabel(this);
    updated_->setObjectName(QStringLiteral("updated"));
    list->addRow(labelledRow(tr("Updated"), updated_, this));
    auto* updateRow = new QHBoxLayout;
    updateRow->setSpacing(8);
    update_ = new QPushButton(tr("Update Now"), this);
    update_->setObjectName(QStringLiteral("updateNow"));
    update_->setAccessibleName(update_->text());
    spinner_ = new BusyIndicator(16, this);
    spinner_->setObjectName(QStringLiteral("updateSpinner"));
    updateRow->addWidget(update_, 0, Qt::AlignVCenter);
    updateRow->addWidget(spinner_, 0, Qt::AlignVCenter);
    // Keeps the button and the spinner together at the left, whether or not the spinner is
    // showing.
    updateRow->addStretch(1);
    list->addRow(updateRow);
    list->addNote(
        tr("Tolvane keeps the 10,000 most-played working stations from the directory and updates "
           "them about once a week. Search can also reach the whole directory."));
    // Has no text yet; readHidden sets it along with the count.
    hidden_ = new QPushButton(this);
    hidden_->setObjectName(QStringLiteral("showHidden"));
    // Holds the button to the size its text needs instead of letting it stretch across the panel.
    hidden_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Added without a hairline, so none is left over when readHidden hides the button.
    list->addFollowing(hidden_);

    // Passes the new state straight to the model; the widgets are not a second store for it.
    connect(menuBar_, &QCheckBox::toggled, &model_, &AppModel::setShowMenuBarIcon);
    connect(explicit_, &QCheckBox::toggled, &model_, &AppModel::setHideExplicit);
    connect(matching_, &QCheckBox::toggled, &model_, &AppModel::setAppleMusicMatching);
    // Not tied to the window: a refresh that has begun runs on when the window closes.
    connect(update_, &QPushButton::clicked, this, [this] { model_.refresh(); });
    connect(hidden_, &QPushButton::clicked, this, &GeneralTab::showHidden);

    // One reader serves all three signals, since it rereads every switch whichever of them
    // changed.
    connect(&model_, &AppModel::showMenuBarIconChanged, this, &GeneralTab::readSwitches);
    connect(&model_, &AppModel::hideExplicitChanged, this, &GeneralTab::readSwitches);
    connect(&model_, &AppModel::appleMusicMatchingChanged, this, &GeneralTab::readSwitches);
    connect(&model_, &AppModel::catalogChanged, this, &GeneralTab::readCatalog);
    connect(&model_, &AppModel::refreshingChanged, this, &GeneralTab::readRefreshing);
    connect(&model_, &AppModel::libraryChanged, this, &GeneralTab::readHidden);
    readSwitches();
    readCatalog();
    readRefreshing();
    readHidden();
}

// Ticking "Hide explicit stations", for example, calls setHideExplicit; when the model then
// signals hideExplicitChanged, this method runs and sets the same value again without another
// toggled signal.
void GeneralTab::readSwitches() {
    // Set without echo, so a change made elsewhere is not written back.
    const QSignalBlocker a(menuBar_), b(explicit_), c(matching_);
    // The blockers last until the function returns, so they cover all three calls.
    menuBar_->setChecked(model_.showMenuBarIcon());
    explicit_->setChecked(model_.hideExplicit());
    matching_->setChecked(model_.appleMusicMatching());
}

void GeneralTab::readCatalog() {
    // QString::number adds no group separators: 10000 stations show as "10000".
    count_->setText(QString::number(model_.catalog().stations.size()));
    updated_->setText(updateText(model_.catalog()));
}

// During a refresh the button is disabled and the spinner shows, so a second click cannot start
// another. When the model is offline and not refreshing, the button is disabled without a spinner.
void GeneralTab::readRefreshing() {
    update_->setEnabled(!model_.refreshing() && !model_.offline());
    spinner_->setVisible(model_.refreshing());
}

// With three hidden stations the button reads "Show Hidden Stations (3)"; with none it disappears.
// The accessible name was set explicitly and does not follow the text, so it is renewed here.
void GeneralTab::readHidden() {
    const auto count = static_cast<qint64>(model_.library().hidden.size());
    hidden_->setText(tr("Show Hidden Stations (%1)").arg(count));
    hidden_->setAccessibleName(hidden_->text());
    hidden_->setVisible(count > 0);
}

// The section is selected first, so the selection is made even when desktop_ is null and nothing
// can be brought forward.
void GeneralTab::showHidden() {
    model_.selectSection(Section::hidden());
    // The main window, when open, shows the list; no window is opened and this one stays.
    if (desktop_) desktop_->activate();
}

}  // namespace tolvane
