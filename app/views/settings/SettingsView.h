#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QTabWidget;

namespace tolvane {

class AppModel;
class DesktopServices;
class GeneralTab;
class PrivacyTab;
class ThemesTab;

// The settings window's content: General, Themes, Privacy and More Apps as tabs. The tab shown is
// kept in the user's settings, so the window opens again on the tab last shown.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 580;
    static constexpr int height = 480;
    static inline const QString tabKey = QStringLiteral("settingsTab");
    static inline const QString general = QStringLiteral("general");
    static inline const QString themes = QStringLiteral("themes");
    static inline const QString privacy = QStringLiteral("privacy");
    static inline const QString more = QStringLiteral("more");

    // Makes the More Apps tab's content; the program's own app list when not given.
    using MoreAppsFactory = std::function<QWidget*(QWidget* parent)>;

    SettingsView(AppModel& model, DesktopServices* desktop, MoreAppsFactory moreApps = {},
                 QWidget* parent = nullptr);

    // The four tags in tab order.
    static const QStringList& tags();
    // The stored tag's tab; General for a tag that names none.
    static int tabIndex(const QString& tag);

    QTabWidget& tabs() const { return *tabs_; }
    QString currentTag() const;
    // Shows the tab the settings name, as when the window opens.
    void showStoredTab();

    GeneralTab& generalTab() const { return *general_; }
    ThemesTab& themesTab() const { return *themes_; }
    PrivacyTab& privacyTab() const { return *privacy_; }
    QWidget& moreAppsTab() const { return *moreApps_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // The smallest height: enough for a tab to show a good part of its content.
    void fitMinimumHeight();

    void storeTab(int index);

    AppModel& model_;
    QTabWidget* tabs_;
    GeneralTab* general_;
    ThemesTab* themes_;
    PrivacyTab* privacy_;
    QWidget* moreApps_;
    bool restoring_ = false;
};

}  // namespace tolvane
