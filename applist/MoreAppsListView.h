#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

#include "applist/MoreAppsConfig.h"

class QLabel;
class QVBoxLayout;

namespace tolvane::moreapps {

class MoreAppsList;
class MoreAppsRow;

// The maker's other apps as a grouped list: a row per app, the row for all of them on the
// maker's site (direct builds), and a footer. Refreshes each time it is shown.
class MoreAppsListView : public QWidget {
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QUrl&)>;

    // Builds the default loader and a list that shares the process-wide memo.
    explicit MoreAppsListView(const MoreAppsConfig& config, QWidget* parent = nullptr);
    explicit MoreAppsListView(std::shared_ptr<MoreAppsList> list, QWidget* parent = nullptr);

    const std::shared_ptr<MoreAppsList>& list() const { return list_; }
    // Where rows hand their addresses; by default the desktop opens https addresses.
    void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

    QList<MoreAppsRow*> rows() const;
    QLabel* footer() const { return footer_; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();
    void open(const QUrl& url) const;

    std::shared_ptr<MoreAppsList> list_;
    UrlOpener opener_;
    QWidget* section_;
    QVBoxLayout* sectionLayout_;
    QLabel* footer_;
};

// The maker's page of all its Mac apps, carrying `tag` when valid ("mac-app" otherwise).
QUrl seeAllLink(const QString& tag);

// Opens an address with the desktop's handler: https with a host only, the one kind the feed can
// hold (the see-all address has no host while the maker site host is not set).
void openWithDesktop(const QUrl& url);

}  // namespace tolvane::moreapps
