#pragma once

#include <QObject>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "updatebanner/Announcer.h"
#include "updatebanner/BadgeSurface.h"
#include "updatebanner/UpdateBannerTypes.h"

namespace updatebanner {

class UpdateBannerHost;

// The one model behind the update bar: the offer on show, the handler of the user's answer,
// the launcher badge and the announcement. GUI thread only.
class UpdateBanner : public QObject {
    Q_OBJECT

public:
    struct Offer {
        QString appName;
        QString version;
        QString currentVersion;
        QString notes;
        std::optional<QUrl> notesURL;
        UpdateBannerStage stage = UpdateBannerStage::notDownloaded;

        bool hasNotes() const { return !notes.isEmpty() || notesURL.has_value(); }
        std::vector<UpdateBannerAction> actions() const;
        bool operator==(const Offer&) const = default;
    };
    using Handler = std::function<void(UpdateBannerChoice)>;

    // The process's banner, made on first use and never released.
    static UpdateBanner& shared();

    // `badge` defaults to the launcher-entry badge.
    explicit UpdateBanner(std::unique_ptr<BadgeSurface> badge = nullptr, QObject* parent = nullptr);
    ~UpdateBanner() override;

    const std::optional<Offer>& offer() const { return offer_; }
    // Notifies only on a real change.
    void setOffer(const std::optional<Offer>& offer);
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    bool hasHandler() const { return static_cast<bool>(handler_); }

    // Set by an embedding application; nothing in this program changes them.
    bool isEnabled = true;
    bool attachesToWindows = true;
    std::optional<QRectF> lastFrame;
    bool badgeIsOurs = false;
    const bool usesDockBadge = true;

    UpdateBannerHost& host();
    BadgeSurface& badge() { return *badge_; }
    Announcer& announcer() { return announcer_; }

    void show(const Offer& offer, Handler handler);
    void finish(UpdateBannerChoice choice);
    void setBadge();
    void clearBadge();
    void announce(const QString& text);
    void showSample(const QString& version, const QString& notes);

    // The application's name as the user knows it.
    static QString appName();
    // The running version, or empty.
    static QString currentVersion();

signals:
    void offerChanged();

private:
    std::optional<Offer> offer_;
    Handler handler_;
    std::unique_ptr<BadgeSurface> badge_;
    std::unique_ptr<UpdateBannerHost> host_;
    Announcer announcer_;
};

}  // namespace updatebanner
