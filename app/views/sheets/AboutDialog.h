#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace tolvane {

class DesktopServices;

// The About panel: the program's icon, name and version above the credits in small secondary text.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // On the 13-point body of the text styles.
    static constexpr int creditsPointSize = 11;

    explicit AboutDialog(QWidget* parent = nullptr);

    // The two credit paragraphs joined by an empty line.
    static QString creditsText();
    // Shows the one panel of the process, made on first use, and brings the program forward.
    static void present(DesktopServices* desktop);
    // That panel, or null before the first call.
    static AboutDialog* shown();

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    QLabel* credits_;
};

}  // namespace tolvane
