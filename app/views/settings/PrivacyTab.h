#pragma once

#include <QUrl>
#include <QWidget>

class QPushButton;

namespace tolvane {

class DesktopServices;

// The settings window's Privacy tab: what the program keeps and what it connects to, how playback
// works, and a link to the station directory's site.
class PrivacyTab : public QWidget {
    Q_OBJECT

public:
    explicit PrivacyTab(DesktopServices* desktop, QWidget* parent = nullptr);

    // The directory's display name and address, as configured.
    static QString directoryName();
    static QUrl directoryURL();
    // The connection statement with the program's and the maker site's names.
    static QString connectionText();

    QPushButton* directoryLink() const { return link_; }

private:
    QPushButton* link_;
};

}  // namespace tolvane
