/*
 * Answers logo() from memory and does the slow work on pool threads. A miss goes through request()
 * into `waiting_`; startWaiting() hands the newest address to a loader, which tries the disk, then
 * the network, and passes the decoded image to Results::deliver(). That queues finish() on the
 * cache's thread, which stores the image, emits a signal and starts the next load. The lists, sets
 * and memory caches have no lock and must be used on that thread alone; loaders work on captured
 * copies and the shared Results.
 */
#include "app/views/toolkit/LogoCache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <atomic>
#include <map>
#include <mutex>
#include <string_view>

#include "kit/base/Url.h"
#include "kit/image/ImageHeader.h"

// The default level is warning, so the info messages below stay silent until logging rules enable
// them.
Q_LOGGING_CATEGORY(logoLog, "tolvane.logos", QtWarningMsg)

namespace tolvane {

namespace {

// A header may declare any size; what its decoding would take is weighed before it starts.
const ImageLimits limits;
constexpr int allocationLimitMB = 128;
// The disk cache is trimmed to this, oldest files first, at a cache's first write and every 64th.
constexpr qint64 diskBudget = 64 * 1024 * 1024;
constexpr int writesPerTrim = 64;
// A write's temporary file beside its entry, on a file system without unnamed temporary files,
// is left behind when the process ends during the write. One older than this belongs to no
// write under way.
constexpr qint64 leftoverSeconds = 60;

QString fileNameFor(const QString& address) {
    // From a hash, so nothing in the address reaches the file system.
    return QString::fromLatin1(
               QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".png");
}

// A null image stands for every kind of miss: no file, too old, too large or unreadable. The
// caller then fetches the logo and overwrites the entry. A modification time in the future gives a
// negative age and counts as fresh.
QImage readDiskEntry(const QString& path, int side, std::chrono::hours lifetime) {
    const QFileInfo info(path);
    if (!info.isFile()) return QImage();
    const auto age = std::chrono::seconds(info.lastModified().secsTo(QDateTime::currentDateTime()));
    if (age > lifetime) return QImage();
    QFile file(path);
    if (info.size() > 4 * 1024 * 1024 || !file.open(QIODevice::ReadOnly)) return QImage();
    return LogoCache::decode(file.readAll(), side);
}

void trimDisk(const QString& folder) {
    // Shared by all caches in the process, so two loader threads do not trim at once.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    QDir dir(folder);
    const QDateTime settled = QDateTime::currentDateTime().addSecs(-leftoverSeconds);
    // The temporary files carry a suffix after ".png", so this pattern finds them and the one
    // below does not; they are not counted towards the budget.
    for (const QFileInfo& left : dir.entryInfoList({QStringLiteral("*.png.*")}, QDir::Files | QDir::Hidden))
        if (left.lastModified() < settled) QFile::remove(left.filePath());
    QFileInfoList files = dir.entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Time);
    qint64 total = 0;
    for (const QFileInfo& f : files) total += f.size();
    // Newest first, so the oldest are dropped from the end.
    while (total > diskBudget && !files.isEmpty()) {
        const QFileInfo oldest = files.takeLast();
        total -= oldest.size();
        QFile::remove(oldest.filePath());
    }
}

// `writes`: the cache's count of entries written.
void writeDiskEntry(const QString& folder, const QString& path, const QImage& image,
                    std::atomic<int>& writes) {
    if (!QDir().mkpath(folder)) return;
    QSaveFile file(path);
    // QSaveFile replaces the entry only at commit(), so a reader finds the old file or the whole
    // new one. A failure just leaves the logo out of the disk cache; the loaded image is still
    // delivered.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) return;
    // fetch_add() returns the count before this write, so the 1st, 65th and 129th successful
    // writes trim.
    if (writes.fetch_add(1) % writesPerTrim == 0) trimDisk(folder);
}

// Turns a refusal, a cancellation or a std::exception from the transport into a null image, so the
// load still goes on to deliver(), which must run for its slot to be freed.
QImage fetch(HTTPTransport& transport, const QString& address, const LogoCache::Options& options,
             std::stop_token stop) {
    HTTPRequest request;
    request.url = address.toStdString();
    request.headers = {{"Accept", "image/png,image/jpeg,image/gif,image/webp,image/x-icon,image/bmp;q=0.9"}};
    request.idleTimeout = options.timeLimit;
    request.connectTimeout = options.timeLimit;
    request.totalTimeout = options.timeLimit;
    request.maxBodyBytes = options.maxBytes;
    try {
        const HTTPResponse response = transport.data(request, stop);
        if (response.status < 200 || response.status > 299) {
            qCInfo(logoLog) << "logo answered" << response.status << address;
            return QImage();
        }
        // These bytes come from the network, so they pass the header checks in decode() before a
        // decoder sees them.
        return LogoCache::decode(QByteArray::fromStdString(response.body), options.decodedSide);
    } catch (const OperationCancelled&) {
        return QImage();
    } catch (const std::exception& error) {
        qCInfo(logoLog) << "logo not loaded:" << error.what() << address;
        return QImage();
    }
}

}  // namespace

// Where the loads hand what they found: the cache while it lives, nothing after.
struct LogoCache::Results {
    // Guards `cache`. `writes` is atomic instead, because loaders count their disk writes without
    // taking this lock.
    std::mutex mutex;
    LogoCache* cache = nullptr;
    std::atomic<int> writes{0};

    void deliver(const QString& address, const QImage& image) {
        // Held until the call is queued, so the destructor cannot clear the pointer and go on
        // destroying the cache in between.
        std::lock_guard lock(mutex);
        if (!cache) return;
        LogoCache* to = cache;
        // Queued, so finish() runs on the cache's thread and not on the loader's. Calls still
        // pending when the cache is destroyed are discarded by Qt.
        QMetaObject::invokeMethod(
            to, [to, address, image] { to->finish(address, image); }, Qt::QueuedConnection);
    }
};

LogoCache::LogoCache(std::shared_ptr<HTTPTransport> transport, Options options, QObject* parent)
    : QObject(parent),
      transport_(std::move(transport)),
      options_(std::move(options)),
      results_(std::make_shared<Results>()) {
    if (options_.folder.isEmpty()) options_.folder = defaultFolder();
    results_->cache = this;
    // At least one loader, or nothing in `waiting_` would ever start.
    loads_.setMaxThreadCount(std::max(1, options_.loaders));
    // Costs are counted in KiB. A 192 × 192 logo at 4 bytes a pixel costs 144, so the default
    // 32768 holds about 227 of them; the scaled pixmaps get a quarter as much on top.
    images_.setMaxCost(std::max<qint64>(1, options_.memoryBytes / 1024));
    scaled_.setMaxCost(std::max<qint64>(1, options_.memoryBytes / 4 / 1024));
}

LogoCache::~LogoCache() {
    // A load under way ends soon: a transfer at its next look at the stop token, a decode or a
    // disk write when it is done.
    stop_.request_stop();
    {
        // Waits for a deliver() in progress; later ones find a null pointer and drop their image.
        std::lock_guard lock(results_->mutex);
        results_->cache = nullptr;
    }
    loads_.waitForDone();
}

QString LogoCache::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Tolvane/logos");
}

bool LogoCache::acceptsAddress(const QString& address) {
    const auto url = Url::parse(address.toStdString());
    return url && url->lowercaseScheme() == "https" && !url->host.empty();
}

// Looks at the full-size images only. One evicted from memory is unknown again, even if the disk
// or `scaled_` still has it.
LogoCache::State LogoCache::state(const QString& address) const {
    if (images_.contains(address)) return State::ready;
    if (loading_.contains(address)) return State::loading;
    if (failed_.contains(address)) return State::failed;
    return State::unknown;
}

// Looks for the pixmap at this size, then for the decoded image to scale from, and only then asks
// for a load. An image evicted from memory is requested again and usually comes back from disk.
QPixmap LogoCache::logo(const QString& address, int side) {
    if (options_.offline || side <= 0) return QPixmap();
    const QString key = address + u'@' + QString::number(side);
    if (const QPixmap* pm = scaled_.object(key)) return *pm;
    const QImage* image = images_.object(address);
    if (!image) {
        if (!loading_.contains(address) && !failed_.contains(address)) {
            request(address);
        } else if (const qsizetype at = waiting_.lastIndexOf(address); at >= 0) {
            // startWaiting() takes from the end, so the move puts this address first in line. One
            // already being loaded is no longer in the list and is left alone.
            waiting_.move(at, waiting_.size() - 1);
        }
        return QPixmap();
    }
    QImage fitted = *image;
    // Scales down only; a logo smaller than `side` keeps its size.
    if (fitted.width() > side || fitted.height() > side)
        fitted = fitted.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto* pm = new QPixmap(QPixmap::fromImage(fitted));
    // Copied before the insert: QCache owns `pm` from then on and deletes it at once if its cost
    // exceeds the maximum.
    const QPixmap result = *pm;
    scaled_.insert(key, pm, std::max<qint64>(1, fitted.sizeInBytes() / 1024));
    return result;
}

void LogoCache::request(const QString& address) {
    if (!acceptsAddress(address)) {
        // Marked as failed without a signal, so later calls return at once.
        failed_.insert(address);
        return;
    }
    loading_.insert(address);
    waiting_.append(address);
    // With a limit of 64, the 65th waiting address pushes out the oldest. The limit is at least 1,
    // so the address just added is never the one dropped.
    if (waiting_.size() > std::max(1, options_.waitingLimit)) {
        const QString oldest = waiting_.takeFirst();
        // Removed before the signal, so a slot that asks state() no longer sees it as loading and
        // may request it again.
        loading_.remove(oldest);
        emit logoDropped(oldest);
    }
    startWaiting();
}

void LogoCache::startWaiting() {
    // Only as many loads are started as there are threads. The rest stay in `waiting_`, where they
    // can still be reordered or dropped, which the pool's own queue would not allow.
    while (running_ < std::max(1, options_.loaders) && !waiting_.isEmpty()) {
        const QString address = waiting_.takeLast();
        // Captures no `this`, since the load must not touch the cache's members from its thread.
        loads_.start([results = results_, address, options = options_, transport = transport_,
                      stop = stop_.get_token()] {
            const QString path = options.folder + u'/' + fileNameFor(address);
            QImage image = readDiskEntry(path, options.decodedSide, options.diskLifetime);
            if (image.isNull() && !stop.stop_requested()) {
                image = fetch(*transport, address, options, stop);
                if (!image.isNull() && !stop.stop_requested())
                    writeDiskEntry(options.folder, path, image, results->writes);
            }
            // Delivered even when null: finish() is what lowers `running_`, and a load that
            // skipped this would hold its slot for good.
            results->deliver(address, image);
        });
        // Counting after start() is fine because finish() is queued to this same thread and cannot
        // run before this function returns.
        ++running_;
    }
}

void LogoCache::finish(const QString& address, const QImage& image) {
    --running_;
    loading_.remove(address);
    if (image.isNull()) {
        failed_.insert(address);
        emit logoFailed(address);
    } else {
        // Stored before the signal, so a slot that calls logo() at once finds the image.
        images_.insert(address, new QImage(image), std::max<qint64>(1, image.sizeInBytes() / 1024));
        emit logoReady(address);
    }
    startWaiting();
}

// Weighs the header first, then lets Qt read under an allocation limit, and ends with an image no
// larger than `side` either way. Disk entries and downloads both pass through here.
QImage LogoCache::decode(const QByteArray& bytes, int side) {
    if (bytes.isEmpty() || side <= 0) return QImage();
    const std::optional<ImageHeader> header =
        readImageHeader(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!header || !withinLimits(*header, side, limits)) return QImage();
    // at() below throws for a format without an entry, so any format readImageHeader() can return
    // needs one here.
    static const std::map<ImageHeader::Format, QByteArray> formats{
        {ImageHeader::Format::png, "png"},  {ImageHeader::Format::jpeg, "jpeg"},
        {ImageHeader::Format::gif, "gif"},  {ImageHeader::Format::bmp, "bmp"},
        {ImageHeader::Format::ico, "ico"},  {ImageHeader::Format::cur, "cur"},
        {ImageHeader::Format::webp, "webp"}};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Read as the format whose headers were weighed, and as no other.
    QImageReader reader(&buffer, formats.at(header->format));
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(allocationLimitMB);
    if (!reader.canRead()) return QImage();
    const QSize declared = reader.size();
    if (declared.isValid()) {
        // Checks the size Qt itself reports as well, since its decoder may read the file
        // differently from readImageHeader().
        if (declared.isEmpty() || declared.width() > limits.side || declared.height() > limits.side ||
            qint64(declared.width()) * declared.height() > limits.pixels)
            return QImage();
        // Scaling during the read can save memory. Integer division can round a thin image to
        // nothing: 1000 × 5 at side 192 gives 192 × 0, which is raised to 192 × 1.
        if (declared.width() > side || declared.height() > side)
            reader.setScaledSize(declared.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) return QImage();
    // Covers images whose size the reader could not tell beforehand, which were read unscaled.
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace tolvane
