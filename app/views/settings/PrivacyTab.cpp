/*
 * Builds the Privacy tab from fixed texts with configured names filled in, and a flat button that
 * opens the directory's website. The static functions supply the names, the address and the
 * connection statement, and the constructor lays them out in two sections. Nothing is updated
 * after construction, so the tab needs no model. Paragraphs that should have a hairline above them
 * are made with FormSection::note and added with addRow, since addNote would leave the line out.
 */
#include "app/views/settings/PrivacyTab.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "BuildConfig.h"
#include "app/interfaces/DesktopServices.h"
#include "app/interfaces/MusicSearch.h"
#include "app/views/settings/FormSection.h"

namespace tolvane {

QString PrivacyTab::directoryName() {
    return QString::fromUtf8(build::directoryWebsiteHost);
}

QUrl PrivacyTab::directoryURL() {
    return directoryWebsiteURL();
}

QString PrivacyTab::connectionText() {
    // Both names go into one arg call, which fills %1 and %2 in a single pass; a percent sign
    // inside a name is therefore not taken for a placeholder.
    return tr("%1 connects to the Radio Browser directory (station lists, a play count when you start a "
              "station, "
              "your votes), to each station’s own stream and logo, and to %2 for updates, the list of "
              "removed "
              "stations and the list of our other Mac apps. If you turn on Match songs with Apple Music, the "
              "Apple Music catalog is asked for the song. Near Me asks for your location once, when you "
              "choose "
              "it, and keeps it on this computer.")
        .arg(QStringLiteral("Tolvane"), QString::fromUtf8(build::makerSiteName));
}

PrivacyTab::PrivacyTab(DesktopServices* desktop, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("privacyTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new GroupedForm(this);
    layout->addWidget(form);

    FormSection* statement = form->addSection();
    // The false at the end selects the primary colour and leaves the font as it is.
    QLabel* kept = statement->addNote(tr("Your favorites, folders, collections and song history stay on this "
                                         "computer. Nothing is collected."),
                                      false);
    kept->setObjectName(QStringLiteral("keptText"));
    QLabel* connects = FormSection::note(connectionText(), true, this);
    connects->setObjectName(QStringLiteral("connectionText"));
    // note gives secondary text the callout font. This puts the tab's own font back and leaves the
    // secondary colour.
    connects->setFont(font());
    statement->addRow(connects);

    FormSection* how = form->addSection(tr("How it works"));
    QLabel* playback =
        FormSection::note(tr("Tolvane plays each station’s own published stream directly. It doesn’t "
                             "record, save, re-encode or relay audio. Station names, logos and "
                             "website links come from the stations."),
                          true, this);
    playback->setFont(font());
    how->addRow(playback);
    QLabel* owner =
        FormSection::note(tr("Station owner? Right-click your station and choose Ask to Remove This "
                             "Station, or edit your entry at %1.")
                              .arg(directoryName()),
                          true, this);
    owner->setObjectName(QStringLiteral("ownerText"));
    owner->setFont(font());
    how->addRow(owner);
    link_ = new QPushButton(tr("Station data: %1").arg(directoryName()), this);
    link_->setObjectName(QStringLiteral("directoryLink"));
    link_->setAccessibleName(link_->text());
    // The button's text shows only the configured name, so the full address is offered as the
    // description.
    link_->setAccessibleDescription(directoryURL().toString());
    link_->setFlat(true);
    link_->setCursor(Qt::PointingHandCursor);
    // Keeps the area that reacts to clicks and shows the hand cursor as wide as the text, not the
    // whole row.
    link_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Links take the accent colour, as the platform's do.
    link_->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; padding: 0; text-align: left; color: palette(highlight); }"));
    how->addRow(link_);
    // The lambda keeps a copy of the pointer, so the desktop services must live as long as the
    // tab. With a null pointer a click does nothing.
    connect(link_, &QPushButton::clicked, this, [desktop] {
        if (desktop) desktop->openUrl(directoryURL());
    });
}

}  // namespace tolvane
