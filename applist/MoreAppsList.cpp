/*
 * Holds the filtered entries as a Qt list model and keeps them current. create() fills a list from
 * the process-wide memo or the loader's local copies; refresh() asks the loader on a pool thread
 * and queues the answer back to the main thread, where finishRefresh() applies it and renews the
 * memo. Both paths go through apply(), which filters for this host and signals just what changed.
 * The memo has no lock, so it depends on main-thread use.
 */
#include "applist/MoreAppsList.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include "applist/PackageStrings.h"

namespace tolvane::moreapps {

namespace {

std::optional<MoreAppsList::Memo>& memoSlot() {
    static std::optional<MoreAppsList::Memo> slot;
    return slot;
}

// Checked in debug builds only, and needs the application object to exist.
void assertMainThread() {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

}  // namespace

// Public because make_shared has to reach it; create() is the intended way in, since refresh()
// calls shared_from_this() and so needs a shared owner.
MoreAppsList::MoreAppsList(Private, MoreAppsConfig config, MoreAppsLoader loader)
    : config_(std::move(config)), loader_(std::move(loader)) {}

std::shared_ptr<MoreAppsList> MoreAppsList::create(MoreAppsConfig config, MoreAppsLoader loader,
                                                   bool useMemo) {
    assertMainThread();
    auto list = std::make_shared<MoreAppsList>(Private{}, std::move(config), std::move(loader));
    // The memo spares reading and decoding files. It holds the unfiltered feed, so lists with
    // different configurations can share it, each filtering in apply().
    if (useMemo && memoSlot()) {
        list->apply(memoSlot()->feed, memoSlot()->source);
        return list;
    }
    auto [feed, source] = list->loader_.initialFeed();
    // With no local copy the list stays empty with source none, and the memo stays unset so that
    // the next create() looks again.
    if (!feed) return list;
    list->apply(*feed, source);
    // Must follow apply(), because the feed is moved from here.
    if (useMemo) memoSlot() = Memo{std::move(*feed), source};
    return list;
}

const std::optional<MoreAppsList::Memo>& MoreAppsList::memo() {
    return memoSlot();
}

void MoreAppsList::resetMemo() {
    memoSlot().reset();
}

// Keeps the feed's order and drops the host program itself, by id or by bundle id. The bundle rule
// needs both sides to have one. Builds that are not direct keep App Store links only.
QList<MoreAppsEntry> MoreAppsList::visibleEntries(const QList<MoreAppsEntry>& entries,
                                                  const MoreAppsConfig& config) {
    QList<MoreAppsEntry> kept;
    for (const MoreAppsEntry& entry : entries) {
        if (entry.id == config.thisApp) continue;
        if (config.bundleID && entry.bundleId && *config.bundleID == *entry.bundleId) continue;
        if (!config.isDirect && !entry.isAppStoreLink()) continue;
        kept.append(entry);
    }
    return kept;
}

void MoreAppsList::apply(const MoreAppsFeed& feed, MoreAppsSource source) {
    QList<MoreAppsEntry> visible = visibleEntries(feed.apps, config_);
    // A reset makes attached views drop their state, so an unchanged list causes none. When both
    // change, appsChanged() goes out while source() still returns the old value.
    if (visible != apps_) {
        beginResetModel();
        apps_ = std::move(visible);
        endResetModel();
        emit appsChanged();
    }
    if (source != source_) {
        source_ = source;
        emit sourceChanged();
    }
}

void MoreAppsList::refresh() {
    assertMainThread();
    if (!config_.allowsNetwork) return;
    // The task owns a copy of the loader and a share of this model; the share travels on to the
    // main thread with the result, so the model is released there.
    QThreadPool::globalInstance()->start([self = shared_from_this(), loader = loader_]() mutable {
        // Runs on the pool thread and may block on files and network; it works on the copied
        // loader, not on the model's.
        std::optional<MoreAppsFeed> feed = loader.refresh();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), feed = std::move(feed)] { self->finishRefresh(feed); },
            Qt::QueuedConnection);
    });
}

void MoreAppsList::finishRefresh(const std::optional<MoreAppsFeed>& feed) {
    // No feed means the check was not due, nothing had changed or every request failed. The list
    // then stays as it is, but refreshFinished() is still emitted.
    if (feed) {
        apply(*feed, MoreAppsSource::network);
        // This list reports network, while lists created later from the memo report cache.
        memoSlot() = Memo{*feed, MoreAppsSource::cache};
    }
    emit refreshFinished();
}

int MoreAppsList::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(apps_.size());
}

QVariant MoreAppsList::data(const QModelIndex& index, int role) const {
    // Refuses indexes of other models and rows out of range, so at() below gets a row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const MoreAppsEntry& entry = apps_.at(index.row());
    const QString language = PackageStrings::packageLanguage();
    switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return entry.localizedName(language);
        case DetailRole:
            return entry.localizedDetail(language);
        case SymbolRole:
            return entry.symbol;
        case TintRole:
            return entry.tint;
        case LinkRole:
            return entry.linkWithSource(config_.utmSource).value_or(QString());
        case Qt::AccessibleTextRole:
        case LinkDescriptionRole:
            return PackageStrings::linkDescription(entry, language);
        case Qt::AccessibleDescriptionRole:
            return entry.localizedDetail(language);
        default:
            return {};
    }
}

QHash<int, QByteArray> MoreAppsList::roleNames() const {
    // Starting from the base names keeps the standard roles available under their usual names.
    auto names = QAbstractListModel::roleNames();
    names.insert(NameRole, "name");
    names.insert(DetailRole, "detail");
    names.insert(SymbolRole, "symbol");
    names.insert(TintRole, "tint");
    names.insert(LinkRole, "link");
    names.insert(LinkDescriptionRole, "linkDescription");
    return names;
}

}  // namespace tolvane::moreapps
