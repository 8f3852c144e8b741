#include "app/views/list/FlagPixmaps.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace tolvane {

namespace {

constexpr qsizetype maxFlags = 1000;

struct Flag {
    enum class State { waiting, drawing, drawn, taken };
    State state = State::waiting;
    QImage image;    // the worker's, until taken
    QPixmap pixmap;  // once taken
};

// Shared with the worker, which may still draw while the program ends: never destroyed.
struct Flags {
    std::mutex mutex;
    std::condition_variable drawn;
    QHash<QString, Flag> byKey;
};

Flags& flags() {
    static auto* shared = new Flags;
    return *shared;
}

// The worker: one thread, which ends soon after its last batch, and with it the fonts it loaded.
QThreadPool& flagThread() {
    static QThreadPool* pool = [] {
        auto* thread = new QThreadPool(QCoreApplication::instance());
        thread->setMaxThreadCount(1);
        thread->setExpiryTimeout(1000);
        return thread;
    }();
    return *pool;
}

QString keyOf(const QString& flag, const QFont& font, qreal ratio) {
    return flag + u'|' + QString::number(QFontMetrics(font).height()) + u'|' + QString::number(ratio);
}

QSize sizeOf(const QString& flag, const QFont& font) {
    const QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(flag), metrics.height()};
}

// A copy of `font` with an engine cache of its own, for the worker: a plain copy shares the cache of
// the font the UI thread paints with.
QFont unshared(const QFont& font) {
    QFont own(font);
    const QFont::Weight weight = own.weight();
    own.setWeight(weight == QFont::Normal ? QFont::Bold : QFont::Normal);
    own.setWeight(weight);
    own.setResolveMask(font.resolveMask());
    return own;
}

// Onto a pixmap on the UI thread or an image on a worker, alike.
void paintFlag(QPaintDevice& device, const QString& flag, const QFont& font, QSize size) {
    QPainter painter(&device);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignVCenter, flag);
}

void forgetTaken(Flags& shared) {
    if (shared.byKey.size() <= maxFlags) return;
    shared.byKey.removeIf([](const auto& entry) { return entry.value().state == Flag::State::taken; });
}

}  // namespace

QPixmap FlagPixmaps::draw(const QString& flag, const QFont& font, qreal ratio) {
    const QSize size = sizeOf(flag, font);
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    paintFlag(pixmap, flag, font, size);
    return pixmap;
}

QImage FlagPixmaps::drawImage(const QString& flag, const QFont& font, qreal ratio) {
    const QSize size = sizeOf(flag, font);
    // The format a transparent pixmap is painted in.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    paintFlag(image, flag, font, size);
    return image;
}

QPixmap FlagPixmaps::pixmap(const QString& flag, const QFont& font, qreal ratio) {
    Flags& shared = flags();
    const QString key = keyOf(flag, font, ratio);
    std::unique_lock lock(shared.mutex);
    auto found = shared.byKey.find(key);
    if (found == shared.byKey.end()) {
        forgetTaken(shared);
        found = shared.byKey.insert(key, Flag{});
    }
    Flag* entry = &*found;
    switch (entry->state) {
        case Flag::State::taken:
            return entry->pixmap;
        case Flag::State::drawing:
            shared.drawn.wait(lock, [&] { return entry->state == Flag::State::drawn; });
            [[fallthrough]];
        case Flag::State::drawn:
            entry->pixmap = QPixmap::fromImage(std::exchange(entry->image, QImage()));
            entry->state = Flag::State::taken;
            return entry->pixmap;
        case Flag::State::waiting:
            break;
    }
    // Not reached by the worker: drawn here, and the worker leaves it.
    entry->state = Flag::State::taken;
    lock.unlock();
    const QPixmap drawn = draw(flag, font, ratio);
    lock.lock();
    shared.byKey[key].pixmap = drawn;
    return drawn;
}

void FlagPixmaps::prepare(const QStringList& flagTexts, const QFont& font, qreal ratio) {
    Flags& shared = flags();
    std::vector<std::pair<QString, QString>> work;  // key, flag
    {
        const std::lock_guard lock(shared.mutex);
        forgetTaken(shared);
        for (const QString& flag : flagTexts) {
            const QString key = keyOf(flag, font, ratio);
            if (shared.byKey.contains(key)) continue;
            shared.byKey.insert(key, Flag{});
            work.emplace_back(key, flag);
        }
    }
    if (work.empty()) return;
    flagThread().start([&shared, work = std::move(work), font = unshared(font), ratio] {
        for (const auto& [key, flag] : work) {
            {
                const std::lock_guard lock(shared.mutex);
                auto found = shared.byKey.find(key);
                if (found == shared.byKey.end() || found->state != Flag::State::waiting) continue;
                found->state = Flag::State::drawing;
            }
            QImage image = drawImage(flag, font, ratio);
            {
                const std::lock_guard lock(shared.mutex);
                auto found = shared.byKey.find(key);
                found->image = std::move(image);
                found->state = Flag::State::drawn;
            }
            shared.drawn.notify_all();
        }
    });
}

bool FlagPixmaps::isDrawnOrPrepared(const QString& flag, const QFont& font, qreal ratio) {
    Flags& shared = flags();
    const QString key = keyOf(flag, font, ratio);
    const std::lock_guard lock(shared.mutex);
    return shared.byKey.contains(key);
}

}  // namespace tolvane
