/*
 * Builds a fixed-size dialog of centred labels and keeps one shared instance of it. present makes
 * that instance when the guarded pointer is null, then shows, raises and activates it; closing
 * deletes it, so a later call builds a new one. Secondary colours are written into two labels'
 * palettes by hand, and written again when the application's palette changes.
 */
#include "app/views/sheets/AboutDialog.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "BuildConfig.h"
#include "app/interfaces/DesktopServices.h"
#include "app/views/toolkit/Style.h"
#include "app/views/toolkit/Symbols.h"
#include "app/views/toolkit/TextStyle.h"

namespace tolvane {

namespace {

// Becomes null by itself when the closed dialog is deleted, so no dangling address is left here.
QPointer<AboutDialog> panel;

QLabel* centered(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAccessibleName(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

QString AboutDialog::creditsText() {
    const QString first =
        tr("Station data from %1, the free, open, community-built directory. Each station "
           "plays from its own stream; Tolvane doesn’t record, re-encode or relay anything.")
            .arg(QString::fromUtf8(build::directoryWebsiteHost));
    const QString second =
        tr("Apple Music, AirPlay and Mac are trademarks of Apple Inc., registered "
           "in the U.S. and other countries and regions. Tolvane is not affiliated with or "
           "endorsed by Apple.");
    return first + QStringLiteral("\n\n") + second;
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("about"));
    const QString name = QString::fromUtf8(build::displayName);
    setWindowTitle(tr("About %1").arg(QStringLiteral("Tolvane")));
    setAccessibleName(windowTitle());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(6);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setAccessibleName(tr("%1 icon").arg(name));
    icon->setAlignment(Qt::AlignHCenter);
    // The application's window icon comes first, then the icon theme's; if both are null, a radio
    // symbol is drawn instead.
    const QIcon appIcon = QApplication::windowIcon().isNull() ? QIcon::fromTheme(QStringLiteral("tolvane"))
                                                              : QApplication::windowIcon();
    const int side = 64;
    icon->setPixmap(appIcon.isNull() ? Symbols::pixmap(QStringLiteral("radio"), side,
                                                       Style::fg(Style::Level::primary), devicePixelRatioF())
                                     : appIcon.pixmap(side, side));
    column->addWidget(icon);

    QLabel* title = centered(name, QStringLiteral("aboutName"), this);
    QFont titleFont = TextStyle::font(TextStyle::Style::title3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    // A version set on the application wins over the one built in, which fills in when that is
    // empty.
    const QString version = QCoreApplication::applicationVersion().isEmpty()
                                ? QString::fromUtf8(build::version)
                                : QCoreApplication::applicationVersion();
    QLabel* versionLabel = centered(tr("Version %1").arg(version), QStringLiteral("aboutVersion"), this);
    versionLabel->setFont(TextStyle::font(TextStyle::Style::callout));
    column->addWidget(versionLabel);
    column->addSpacing(10);

    credits_ = centered(creditsText(), QStringLiteral("aboutCredits"), this);
    // 11 points on the 13-point body the text styles are scaled from.
    QFont small = font();
    // The size follows the dialog's font: 13 points give 11, and 10 points give about 8.5.
    small.setPointSizeF(small.pointSizeF() * creditsPointSize / 13.0);
    credits_->setFont(small);
    credits_->setFixedWidth(280);
    column->addWidget(credits_, 0, Qt::AlignHCenter);
    // Runs after both labels exist: it finds one by its object name and reads credits_, which has
    // no value before it is assigned above.
    applyColors();

    setSizeGripEnabled(false);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void AboutDialog::applyColors() {
    for (QLabel* label : {findChild<QLabel*>(QStringLiteral("aboutVersion")), credits_}) {
        QPalette p = label->palette();
        // The colour is derived from the dialog's palette, not from the label's, which already
        // holds the result of an earlier run.
        p.setColor(QPalette::WindowText, Style::fg(Style::Level::secondary, palette()));
        label->setPalette(p);
    }
}

void AboutDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange) applyColors();
}

void AboutDialog::present(DesktopServices* desktop) {
    if (!panel) {
        panel = new AboutDialog;
        panel->setAttribute(Qt::WA_DeleteOnClose);
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
    // Comes after show, because windowHandle is null until the native window has been created.
    if (desktop) desktop->activate(panel->windowHandle());
}

// Null again once a closed panel has been deleted, so callers must check it each time.
AboutDialog* AboutDialog::shown() {
    return panel;
}

}  // namespace tolvane
