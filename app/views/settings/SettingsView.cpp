/*
 * Holds the four settings pages as tabs and remembers the one shown by its tag. A tab and its tag
 * are linked only by index, so tags() and the pages array must keep the same order. A change of
 * tab reaches storeTab, which writes the tag to the settings; showStoredTab goes the other way,
 * with restoring_ set so that it does not write. Both also set the window title.
 */
#include "app/views/settings/SettingsView.h"

#include <QEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/AppModel.h"
#include "app/views/settings/GeneralTab.h"
#include "app/views/settings/PrivacyTab.h"
#include "app/views/settings/ThemesTab.h"
#include "app/views/toolkit/Symbols.h"
#include "applist/MoreAppsWindow.h"

namespace tolvane {

const QStringList& SettingsView::tags() {
    static const QStringList list{general, themes, privacy, more};
    return list;
}

int SettingsView::tabIndex(const QString& tag) {
    // indexOf gives -1 for an unknown tag, which becomes 0: "privacy" leads to tab 2, an unlisted
    // tag to General.
    return std::max(0, static_cast<int>(tags().indexOf(tag)));
}

SettingsView::SettingsView(AppModel& model, DesktopServices* desktop, MoreAppsFactory moreApps,
                           QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("settings"));
    // The first size; the window can grow, and shrinks only as far as its content allows, which a
    // larger font widens.
    resize(width, height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("settingsTabs"));
    tabs_->setDocumentMode(true);
    tabs_->setIconSize(QSize(16, 16));
    layout->addWidget(tabs_);

    general_ = new GeneralTab(model_, desktop, tabs_);
    themes_ = new ThemesTab(model_, tabs_);
    privacy_ = new PrivacyTab(desktop, tabs_);
    // An empty std::function tests false. A factory must return a widget, because the result is
    // used at once.
    moreApps_ = moreApps ? moreApps(tabs_) : new moreapps::MoreAppsView(tabs_);
    moreApps_->setObjectName(QStringLiteral("moreAppsTab"));
    const struct {
        QWidget* page;
        QString title;
        QString symbol;
    } pages[] = {
        {general_, tr("General"), QStringLiteral("gearshape")},
        {themes_, tr("Themes"), QStringLiteral("paintpalette")},
        {privacy_, tr("Privacy"), QStringLiteral("hand.raised")},
        {moreApps_, tr("More Apps"), QStringLiteral("square.grid.2x2")},
    };
    for (const auto& page : pages) {
        page.page->setProperty("symbol", page.symbol);
        const int index = tabs_->addTab(page.page, Symbols::icon(page.symbol), page.title);
        tabs_->setTabToolTip(index, page.title);
    }

    fitMinimumHeight();
    showStoredTab();
    // Connected last: adding the first page makes it current, and a storeTab connected by then
    // would replace the stored tag with "general".
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsView::storeTab);
}

// With a line spacing of 17 pixels the minimum is 340.
void SettingsView::fitMinimumHeight() {
    // The tabs scroll, so their content would let the window shrink to a strip; twenty lines of
    // text keep it readable. The width follows the content, which a larger font widens.
    tabs_->setMinimumHeight(20 * fontMetrics().lineSpacing());
}

void SettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitMinimumHeight();
}

QString SettingsView::currentTag() const {
    // value() returns an empty string when no tab is current and the index is -1.
    return tags().value(tabs_->currentIndex());
}

void SettingsView::showStoredTab() {
    QString tag;
    // A missing value, or one that is not a string, leaves the tag empty and so shows the General
    // tab.
    if (const auto stored = model_.settings().value(tabKey.toStdString()))
        if (const std::string* text = std::get_if<std::string>(&*stored)) tag = QString::fromStdString(*text);
    restoring_ = true;
    tabs_->setCurrentIndex(tabIndex(tag));
    restoring_ = false;
    // Needed here as well, because currentChanged is not emitted when the index stays the same,
    // and is not yet connected during construction.
    setWindowTitle(tabs_->tabText(tabs_->currentIndex()));
}

void SettingsView::storeTab(int index) {
    setWindowTitle(tabs_->tabText(index));
    if (restoring_) return;
    model_.settings().setValue(tabKey.toStdString(), tags().value(index).toStdString());
}

}  // namespace tolvane
