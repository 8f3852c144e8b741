#include "app/views/nowplaying/AudioOutputButton.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>

#include "app/Player.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"

namespace tolvane {

namespace {
const QString symbolName = QStringLiteral("hifispeaker");
}

AudioOutputButton::AudioOutputButton(Player& player, QSize frame, QWidget* parent)
    : QToolButton(parent), player_(player), menu_(new QMenu(this)), group_(new QActionGroup(this)) {
    setObjectName(QStringLiteral("audioOutput"));
    setAccessibleName(tr("Audio Output"));
    setAutoRaise(true);
    setFixedSize(frame);
    setIconSize(QSize(frame.height() - 6, frame.height() - 6));
    group_->setExclusive(true);
    menu_->setObjectName(QStringLiteral("audioOutputMenu"));
    // Listing may ask the sound server, so it happens when the menu opens, not before. The menu is
    // not the button's own, which would draw an arrow that does not fit the frame.
    connect(this, &QToolButton::clicked, this, [this] {
        refreshMenu();
        menu_->popup(mapToGlobal(QPoint(0, height())));
    });
    applySymbol();
}

void AudioOutputButton::refreshMenu() {
    QMenu* list = menu_;
    for (QAction* action : group_->actions()) group_->removeAction(action);
    list->clear();
    const auto choose = [this](const std::string& id) { player_.setAudioOutput(id); };

    QAction* standard = list->addAction(tr("System default"));
    standard->setCheckable(true);
    group_->addAction(standard);
    bool chosenListed = player_.audioOutput().empty();
    standard->setChecked(chosenListed);
    connect(standard, &QAction::triggered, this, [choose] { choose({}); });

    const auto outputs = player_.audioOutputs();
    if (!outputs.empty()) list->addSeparator();
    for (const MediaEngine::AudioOutput& output : outputs) {
        QString title = QString::fromStdString(output.name);
        QAction* action = list->addAction(title.replace(u'&', QStringLiteral("&&")));
        action->setCheckable(true);
        action->setData(QString::fromStdString(output.id));
        group_->addAction(action);
        if (output.id == player_.audioOutput()) {
            action->setChecked(true);
            chosenListed = true;
        }
        connect(action, &QAction::triggered, this, [choose, id = output.id] { choose(id); });
    }
    // A chosen output that went away plays on the default one (the engine falls back to it).
    if (!chosenListed) standard->setChecked(true);
}

void AudioOutputButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applySymbol();
}

void AudioOutputButton::applySymbol() {
    setProperty("symbol", symbolName);
    setIcon(Symbols::icon(symbolName, Style::fg(Style::Level::secondary, palette())));
}

}  // namespace tolvane
