#pragma once

#include <QAbstractListModel>
#include <QList>

#include <memory>
#include <optional>

#include "applist/MoreAppsConfig.h"
#include "applist/MoreAppsFeed.h"
#include "applist/MoreAppsLoader.h"

namespace tolvane::moreapps {

// The entries to show and where they came from; main thread only. Always held by a shared
// pointer: a refresh keeps its model alive until the result is applied, even when the view that
// made it is gone.
class MoreAppsList : public QAbstractListModel, public std::enable_shared_from_this<MoreAppsList> {
    Q_OBJECT

public:
    enum Role {
        NameRole = Qt::UserRole + 1,  // localized name in the package language
        DetailRole,                   // localized detail in the package language
        SymbolRole,
        TintRole,
        LinkRole,             // the address to open, as text; empty when the entry has no usable link
        LinkDescriptionRole,  // what opening it does, for assistive technology
    };

    struct Memo {
        MoreAppsFeed feed;
        MoreAppsSource source = MoreAppsSource::none;
    };

    // Fills the list at once from the memo (when `useMemo`), the cache file or the package copy.
    static std::shared_ptr<MoreAppsList> create(MoreAppsConfig config, MoreAppsLoader loader, bool useMemo);

    const QList<MoreAppsEntry>& apps() const { return apps_; }
    MoreAppsSource source() const { return source_; }
    const MoreAppsConfig& config() const { return config_; }
    const MoreAppsLoader& loader() const { return loader_; }

    // Asks the loader for a newer feed off the main thread; refreshFinished() follows when the
    // answer has been applied (nothing happens without network permission).
    void refresh();

    static QList<MoreAppsEntry> visibleEntries(const QList<MoreAppsEntry>& entries,
                                               const MoreAppsConfig& config);

    // The process-wide memo shared by every list.
    static const std::optional<Memo>& memo();
    // Empties it, as at launch. For tests, which need every case to start from a fresh process.
    static void resetMemo();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void appsChanged();
    void sourceChanged();
    void refreshFinished();

private:
    struct Private {};

public:
    MoreAppsList(Private, MoreAppsConfig config, MoreAppsLoader loader);

private:
    void apply(const MoreAppsFeed& feed, MoreAppsSource source);
    void finishRefresh(const std::optional<MoreAppsFeed>& feed);

    QList<MoreAppsEntry> apps_;
    MoreAppsSource source_ = MoreAppsSource::none;
    MoreAppsConfig config_;
    MoreAppsLoader loader_;
};

}  // namespace tolvane::moreapps
