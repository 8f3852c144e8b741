/*
 * Carries one offer from its appearance to the user's answer. Showing stores the offer and
 * handler, sets the badge, has the host place the bar and announces it; finishing takes these down
 * again and passes the choice to the handler. The offer is the shared state: listeners learn of it
 * through offerChanged, and the host looks at it before placing the bar again.
 */
#include "updatebanner/UpdateBanner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include "updatebanner/BannerTexts.h"
#include "updatebanner/UpdateBannerHost.h"
#include "updatebanner/UpdateBannerLogic.h"

namespace updatebanner {

namespace {
const QString ourBadge = QStringLiteral("1");
}

std::vector<UpdateBannerAction> UpdateBanner::Offer::actions() const {
    return UpdateBannerLogic::actions(stage, hasNotes());
}

// Held by a plain pointer so that no destructor runs at process exit, when the QApplication that
// widgets depend on may already be gone.
UpdateBanner& UpdateBanner::shared() {
    static UpdateBanner* banner = new UpdateBanner;
    return *banner;
}

UpdateBanner::UpdateBanner(std::unique_ptr<BadgeSurface> badge, QObject* parent)
    : QObject(parent), badge_(badge ? std::move(badge) : std::make_unique<LauncherEntryBadge>()) {}

// Defined here because the header just declares UpdateBannerHost, and unique_ptr needs the full
// type to delete it.
UpdateBanner::~UpdateBanner() = default;

UpdateBannerHost& UpdateBanner::host() {
    if (!host_) host_ = std::make_unique<UpdateBannerHost>(*this);
    return *host_;
}

void UpdateBanner::setOffer(const std::optional<Offer>& offer) {
    // Showing an equal offer again sends no signal, though show still places the bar anew.
    if (offer_ == offer) return;
    offer_ = offer;
    emit offerChanged();
}

void UpdateBanner::show(const Offer& offer, Handler handler) {
    setOffer(offer);
    handler_ = std::move(handler);
    setBadge();
    if (attachesToWindows) {
        host().detachFromWindow();
        // Observing starts even if no window suits now: a later window activation then lets the
        // host place the bar.
        host().startObserving();
        if (QWidget* window = UpdateBannerHost::chooseWindow()) host().attach(window);
    }
    if (usesDockBadge)
        announce(BannerTexts::text("%@ %@ is available. The update bar is at the top of the window.",
                                   {offer.appName, offer.version}));
}

// The handler is taken out first and called last. A second finish therefore finds none to call,
// and a handler that shows a new offer does not have it wiped by the cleanup here.
void UpdateBanner::finish(UpdateBannerChoice choice) {
    Handler kept = std::move(handler_);
    handler_ = nullptr;
    // Read before detach, which makes the host forget its window.
    QWidget* window = host().window();
    if (!window) window = UpdateBannerHost::chooseWindow();
    lastFrame = window ? std::optional<QRectF>(QRectF(window->frameGeometry())) : std::nullopt;
    // Cleared before detaching, so a reattach still waiting in the event loop finds no offer and
    // does nothing.
    setOffer(std::nullopt);
    host().detach();
    clearBadge();
    if (kept) kept(choice);
}

void UpdateBanner::setBadge() {
    if (!usesDockBadge) return;
    // The current label goes into the decision; without a result the badge is left as it is and
    // not marked as ours.
    if (const auto label = UpdateBannerLogic::badgeLabel(badge_->label(), ourBadge)) {
        badge_->setLabel(*label);
        badgeIsOurs = true;
    }
}

void UpdateBanner::clearBadge() {
    if (!usesDockBadge) return;
    // The ownership flag is passed along so the decision can tell our "1" from the same label set
    // by someone else.
    if (UpdateBannerLogic::shouldClearBadge(badge_->label(), ourBadge, badgeIsOurs)) badge_->clear();
    badgeIsOurs = false;
}

void UpdateBanner::announce(const QString& text) {
    announcer_.announce(text, Announcer::highPriority, host().window());
}

// Goes through the normal show path with a handler that ignores the answer; an application without
// a version is shown as "1.0".
void UpdateBanner::showSample(const QString& version, const QString& notes) {
    const QString current = currentVersion();
    show(Offer{appName(), version, current.isEmpty() ? QStringLiteral("1.0") : current, notes, std::nullopt,
               UpdateBannerStage::notDownloaded},
         [](UpdateBannerChoice) {});
}

QString UpdateBanner::appName() {
    const QString display = QGuiApplication::applicationDisplayName();
    if (!display.isEmpty()) return display;
    const QString name = QCoreApplication::applicationName();
    if (!name.isEmpty()) return name;
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QString UpdateBanner::currentVersion() {
    return QCoreApplication::applicationVersion();
}

}  // namespace updatebanner
