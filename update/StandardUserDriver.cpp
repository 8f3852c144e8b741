/*
 * Shows the updater's questions, messages and progress in one small window at a time and carries
 * the user's choices back through callbacks. The methods that open a window build it and hand it
 * to present(), which closes its predecessor, so the steps of an update replace one another.
 * Replies pass through once(), because a button and the window's destruction can both try to
 * answer. The progress reports keep running byte counts in the driver and look up the bar in
 * whatever window is on show, so they do nothing visible once that window has gone.
 */
#include "update/StandardUserDriver.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::update {

namespace {

// Calls the wrapped callback the first time only, whatever closes the window.
template <typename... Args>
std::function<void(Args...)> once(std::function<void(Args...)> callback) {
    // The state is shared because std::function copies its target: every copy of the returned
    // wrapper must see that the callback has been spent.
    auto held = std::make_shared<std::function<void(Args...)>>(std::move(callback));
    return [held](Args... args) {
        // Also covers a callback that was empty from the start, so callers may pass none.
        if (!*held) return;
        // Emptied before the call, not after: the callback may open or close windows and so come
        // back here, and must then find nothing left to call.
        auto callback = std::move(*held);
        *held = nullptr;
        callback(args...);
    };
}

// Plain text format makes markup in a string, such as a version taken from the feed, show
// literally, where the label's default would guess at rich text.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

StandardUserDriver::StandardUserDriver(QString bundleIdentifier, NotesToText notesToText, QObject* parent)
    : QObject(parent), bundleIdentifier_(std::move(bundleIdentifier)), notesToText_(std::move(notesToText)) {
    // The fallback passes the description through unchanged, whatever its format, and turns a
    // missing one into an empty string, which later means no notes box.
    if (!notesToText_)
        notesToText_ = [](const std::optional<QString>& text, const std::optional<QString>&) {
            return text.value_or(QString());
        };
}

// Replies tied to a window's destroyed signal use this object as their context, so none of them
// arrives after the driver has gone.
StandardUserDriver::~StandardUserDriver() {
    closeWindow();
}

// Takes over a parentless window: WA_DeleteOnClose makes closing it also free it, and window_ is a
// QPointer, so it turns null by itself when the user closes the window.
void StandardUserDriver::present(QWidget* window) {
    closeWindow();
    window->setProperty(windowMarkerProperty, bundleIdentifier_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window_ = window;
    window->show();
    window->raise();
    window->activateWindow();
}

void StandardUserDriver::closeWindow() {
    if (!window_) return;
    QWidget* window = window_;
    // Cleared before close(), which can run a reply handler at once; clearing afterwards could
    // wipe out a window that the handler had just presented.
    window_ = nullptr;
    window->close();
}

void StandardUserDriver::showUpdateFound(const AppcastItem& item, const UpdateState&, Reply reply) {
    auto answer = once(std::move(reply));
    auto* dialog = new QDialog;
    dialog->setWindowTitle(tr("Software Update"));
    dialog->setAccessibleName(tr("Software Update"));
    auto* layout = new QVBoxLayout(dialog);
    const QString name = QCoreApplication::applicationName();
    // The two-argument arg() fills both places in one pass, so a "%2" inside the program's name
    // would not be replaced by the version.
    auto* heading =
        plainLabel(item.informationOnly ? tr("A new version of %1 is available.").arg(name)
                                        : tr("%1 %2 is available.").arg(name, item.displayVersion),
                   dialog);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);
    const QString notes = notesToText_(item.itemDescription, item.descriptionFormat);
    if (!notes.isEmpty()) {
        auto* text = new QPlainTextEdit(notes, dialog);
        text->setReadOnly(true);
        text->setAccessibleName(tr("Release notes"));
        text->setMinimumSize(420, 180);
        layout->addWidget(text);
    }
    auto* buttons = new QDialogButtonBox(dialog);
    auto* skip = buttons->addButton(tr("Skip This Version"), QDialogButtonBox::ResetRole);
    auto* later = buttons->addButton(tr("Remind Me Later"), QDialogButtonBox::RejectRole);
    // Only the caption differs for an information-only item; the button still answers Install.
    auto* install = buttons->addButton(item.informationOnly ? tr("Learn More…") : tr("Install Update"),
                                       QDialogButtonBox::AcceptRole);
    for (auto* button : {skip, later, install}) button->setAccessibleName(button->text());
    install->setDefault(true);
    layout->addWidget(buttons);
    // The answer goes out before the close, so the Dismiss sent on destruction finds the callback
    // already spent.
    connect(skip, &QPushButton::clicked, dialog, [answer, dialog] {
        answer(UserUpdateChoice::Skip);
        dialog->close();
    });
    connect(install, &QPushButton::clicked, dialog, [answer, dialog] {
        answer(UserUpdateChoice::Install);
        dialog->close();
    });
    // Sends no answer of its own: closing destroys the dialog, and that answers Dismiss.
    connect(later, &QPushButton::clicked, dialog, &QDialog::close);
    // Closing the window in any other way answers "later".
    connect(dialog, &QObject::destroyed, this, [answer] { answer(UserUpdateChoice::Dismiss); });
    present(dialog);
}

void StandardUserDriver::showUpdateInFocus() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// A question still open is thereby answered with its default, while a progress window closes
// without calling its cancellation.
void StandardUserDriver::dismissUpdateInstallation() {
    closeWindow();
}

void StandardUserDriver::showUpdatePermissionRequest(const PermissionRequest&,
                                                     std::function<void(PermissionResponse)> reply) {
    auto answer = once(std::move(reply));
    auto* box = new QMessageBox(QMessageBox::Question, tr("Check for updates automatically?"),
                                tr("Should %1 check for updates on its own about once a day?")
                                    .arg(QCoreApplication::applicationName()),
                                QMessageBox::Yes | QMessageBox::No);
    box->setTextFormat(Qt::PlainText);
    // Anything but Yes counts as a refusal, including closing the box without choosing.
    connect(box, &QMessageBox::finished, this,
            [answer](int result) { answer(PermissionResponse{result == QMessageBox::Yes}); });
    present(box);
}

void StandardUserDriver::showMessage(const QString& title, const QString& text, bool warning,
                                     Callback acknowledgement) {
    auto done = once(std::move(acknowledgement));
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, title, title,
                                QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(text);
    // Wide enough that a sentence of explanation does not wrap into a column.
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 320px; }"));
    // Acknowledged on destruction, so OK, Escape, the title bar and replacement by a later window
    // all count alike.
    connect(box, &QObject::destroyed, this, [done] { done(); });
    present(box);
}

void StandardUserDriver::showProgress(const QString& title, Callback cancellation) {
    // Read before the move below, after which the state of the original callback is unspecified.
    const bool cancellable = static_cast<bool>(cancellation);
    auto cancel = once(std::move(cancellation));
    auto* dialog = new QDialog;
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(plainLabel(title, dialog));
    auto* bar = new QProgressBar(dialog);
    // The progress reports find the bar by this name; changing it here alone would leave the bar
    // stuck in its busy state.
    bar->setObjectName(QStringLiteral("progress"));
    bar->setAccessibleName(title);
    // An empty range shows a busy indicator until a report supplies a real range.
    bar->setRange(0, 0);
    bar->setMinimumWidth(320);
    layout->addWidget(bar);
    if (cancellable) {
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
        buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(tr("Cancel"));
        layout->addWidget(buttons);
        // Only the Cancel button cancels. Destruction must not, since present() also closes this
        // window when the next step simply takes its place.
        connect(buttons, &QDialogButtonBox::rejected, dialog, [cancel, dialog] {
            cancel();
            dialog->close();
        });
    }
    present(dialog);
}

void StandardUserDriver::showUserInitiatedUpdateCheck(Callback cancellation) {
    showProgress(tr("Checking for updates…"), std::move(cancellation));
}

void StandardUserDriver::showUpdateReleaseNotes(const QByteArray&) {
    // The update window shows the notes the feed carries; it fetches none of its own.
}

void StandardUserDriver::showUpdateReleaseNotesFailedToDownload(const UpdaterError&) {}

void StandardUserDriver::showUpdateNotFound(const UpdaterError& error, Callback acknowledgement) {
    showMessage(tr("You’re up to date!"), error.localizedDescription, false, std::move(acknowledgement));
}

void StandardUserDriver::showUpdaterError(const UpdaterError& error, Callback acknowledgement) {
    showMessage(tr("Update Error"), error.localizedDescription, true, std::move(acknowledgement));
}

void StandardUserDriver::showDownloadInitiated(Callback cancellation) {
    // Clears the counts of an earlier download; an expected length of zero means not yet known.
    expected_ = received_ = 0;
    showProgress(tr("Downloading update…"), std::move(cancellation));
}

void StandardUserDriver::showDownloadDidReceiveExpectedContentLength(quint64 length) {
    expected_ = length;
    received_ = 0;
}

void StandardUserDriver::showDownloadDidReceiveData(quint64 length) {
    received_ += length;
    // Bytes are counted even with no window. With no known length the bar stays busy, which also
    // avoids dividing by zero.
    if (!window_ || expected_ == 0) return;
    if (auto* bar = window_->findChild<QProgressBar*>(QStringLiteral("progress"))) {
        bar->setRange(0, 1000);
        // Thousandths of the expected length: 1,000,000 of 4,000,000 bytes gives 250. The cap
        // holds the bar at full if more arrives than was announced.
        bar->setValue(static_cast<int>(std::min<quint64>(1000, received_ * 1000 / expected_)));
    }
}

void StandardUserDriver::showDownloadDidStartExtractingUpdate() {
    showProgress(tr("Preparing update…"), {});
}

void StandardUserDriver::showExtractionReceivedProgress(double progress) {
    if (!window_) return;
    if (auto* bar = window_->findChild<QProgressBar*>(QStringLiteral("progress"))) {
        bar->setRange(0, 1000);
        // Progress is a fraction: 0.5 gives 500, and 1.2 is clamped to 1000.
        bar->setValue(static_cast<int>(std::clamp(progress, 0.0, 1.0) * 1000));
    }
}

void StandardUserDriver::showReadyToInstallAndRelaunch(Reply reply) {
    auto answer = once(std::move(reply));
    auto* box = new QMessageBox(QMessageBox::Information, tr("Ready to Install"), tr("Ready to Install"),
                                QMessageBox::NoButton);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(tr("%1 restarts to finish the update.").arg(QCoreApplication::applicationName()));
    auto* install = box->addButton(tr("Install and Relaunch"), QMessageBox::AcceptRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(install);
    // The buttons are custom ones, so the clicked pointer is compared instead of a standard button
    // code.
    connect(box, &QMessageBox::buttonClicked, this, [answer, install](QAbstractButton* button) {
        answer(button == install ? UserUpdateChoice::Install : UserUpdateChoice::Dismiss);
    });
    connect(box, &QObject::destroyed, this, [answer] { answer(UserUpdateChoice::Dismiss); });
    present(box);
}

void StandardUserDriver::showInstallingUpdate(bool, Callback) {
    showProgress(tr("Installing update…"), {});
}

void StandardUserDriver::showUpdateInstalledAndRelaunched(bool relaunched, Callback acknowledgement) {
    // With no relaunch no window opens, so the acknowledgement is given at once; it bypasses
    // once() and needs its own check for empty.
    if (!relaunched) {
        if (acknowledgement) acknowledgement();
        return;
    }
    showMessage(tr("Update Installed"),
                tr("%1 is now at its newest version.").arg(QCoreApplication::applicationName()), false,
                std::move(acknowledgement));
}

}  // namespace tolvane::update
