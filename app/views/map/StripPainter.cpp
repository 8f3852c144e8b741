#include "app/views/map/StripPainter.h"

#include <QCoreApplication>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace tolvane::StripPainter {

namespace {

// Threads of their own: a frame never waits behind work queued on the shared pool.
QThreadPool& threads() {
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool(QCoreApplication::instance());
        threads->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return threads;
    }();
    return *pool;
}

// Runs `job(0)` … `job(count - 1)` on this thread and the pool's; returns once all have run.
void shareOut(size_t count, const std::function<void(size_t)>& job) {
    struct Shared {
        std::atomic<size_t> next{0};
        QSemaphore done;
    };
    auto shared = std::make_shared<Shared>();
    // A helper that starts after the last job was taken finds nothing left to do.
    const auto work = [shared, count, &job] {
        for (size_t n; (n = shared->next.fetch_add(1)) < count;) {
            job(n);
            shared->done.release();
        }
    };
    const int helpers = std::min<int>(int(count) - 1, threads().maxThreadCount());
    for (int helper = 0; helper < helpers; ++helper) threads().start(work);
    work();
    shared->done.acquire(int(count));
}

// The fewest whole points that span whole pixels at this pixel ratio; none when no few do.
std::optional<int> pointsOnWholePixels(double pixelRatio) {
    for (int points = 1; points <= 8; ++points)
        if (points * pixelRatio == std::floor(points * pixelRatio)) return points;
    return std::nullopt;
}

// Where bands of whole `unit`s of rows end, at most `count` of them, so that the band meeting the
// most shapes meets as few as can be: a crowd gets narrow bands, open sea wide ones.
std::vector<double> bandEnds(const std::vector<QRectF>& bounds, double height, int unit, int count) {
    std::vector<double> tops, bottoms;
    for (const QRectF& shape : bounds)
        if (!shape.isEmpty()) {
            tops.push_back(shape.top());
            bottoms.push_back(shape.bottom());
        }
    std::sort(tops.begin(), tops.end());
    std::sort(bottoms.begin(), bottoms.end());
    // Those above `from` end there at the latest and so start above `to` as well.
    const auto meeting = [&](double from, double to) {
        return (std::lower_bound(tops.begin(), tops.end(), to) - tops.begin()) -
               (std::upper_bound(bottoms.begin(), bottoms.end(), from) - bottoms.begin());
    };
    const auto cut = [&](ptrdiff_t most) {
        std::vector<double> ends;
        for (double top = 0; top < height;) {
            double bottom = std::min(height, top + unit);
            while (bottom < height && meeting(top, bottom + unit) <= most)
                bottom = std::min(height, bottom + unit);
            ends.push_back(bottom);
            top = bottom;
        }
        return ends;
    };
    ptrdiff_t low = 0, high = ptrdiff_t(tops.size());
    while (low < high) {
        const ptrdiff_t mid = (low + high) / 2;
        if (cut(mid).size() <= size_t(count))
            high = mid;
        else
            low = mid + 1;
    }
    return cut(low);
}

}  // namespace

int paint(QImage& image, QImage& spare, const std::vector<QRectF>& bounds, int strips,
          const std::function<void(QPainter&, size_t)>& draw) {
    const double pixelRatio = image.devicePixelRatio();
    const double height = image.deviceIndependentSize().height();
    const std::optional<int> unit = pointsOnWholePixels(pixelRatio);
    const std::vector<double> ends =
        unit && strips > 1 ? bandEnds(bounds, height, *unit, strips) : std::vector<double>();
    if (ends.size() < 2) {
        QPainter painter(&image);
        for (size_t n = 0; n < bounds.size(); ++n) draw(painter, n);
        return 1;
    }
    // Qt's rasteriser can set the pixels of a shape that an image's edge cuts differently from the
    // same shape drawn whole. So each band is drawn on an image reaching over every shape it draws
    // whole, starting from the rows there were, and only the band's own rows are kept.
    struct Strip {
        double top = 0, bottom = 0;  // the band's own rows, in points
        double from = 0, to = 0;     // the rows its image reaches over
        std::vector<size_t> shapes;
    };
    std::vector<Strip> all(ends.size());
    for (size_t s = 0; s < all.size(); ++s) {
        Strip& strip = all[s];
        strip.top = strip.from = s == 0 ? 0 : ends[s - 1];
        strip.bottom = strip.to = ends[s];
    }
    for (size_t n = 0; n < bounds.size(); ++n) {
        const QRectF& shape = bounds[n];
        if (shape.isEmpty()) continue;
        const size_t first = std::upper_bound(ends.begin(), ends.end(), shape.top()) - ends.begin();
        for (size_t s = first; s < all.size() && all[s].top < shape.bottom(); ++s) {
            Strip& strip = all[s];
            strip.shapes.push_back(n);
            strip.from = std::min(strip.from, shape.top());
            strip.to = std::max(strip.to, shape.bottom());
        }
    }
    // A row more each side for what the edge of a shape smooths, then out to whole pixels. The
    // whole image's own top and bottom cut a band's image where they cut the whole image.
    for (Strip& strip : all) {
        strip.from = std::max(0.0, *unit * std::floor((strip.from - 1) / *unit));
        strip.to = std::min(height, *unit * std::ceil((strip.to + 1) / *unit));
    }
    const auto pixelRow = [&](double points) { return int(std::lround(points * pixelRatio)); };
    const int width = image.width();
    const int rows = image.height();
    const qsizetype rowBytes = image.bytesPerLine();
    const auto rowsOf = [&](double from, double to) { return std::min(rows, pixelRow(to)) - pixelRow(from); };
    // Every band's image starts from the rows before any band keeps its own. The bands keep theirs
    // in the spare, so that none waits for the others to have copied what they start from.
    if (spare.size() != image.size() || spare.format() != image.format())
        spare = QImage(image.size(), image.format());
    spare.setDevicePixelRatio(pixelRatio);
    const QImage& before = image;
    uchar* pixels = spare.bits();
    shareOut(all.size(), [&](size_t s) {
        const Strip& strip = all[s];
        QImage band = before.copy(0, pixelRow(strip.from), width, rowsOf(strip.from, strip.to));
        band.setDevicePixelRatio(pixelRatio);
        {
            QPainter painter(&band);
            painter.translate(0, -strip.from);
            for (const size_t n : strip.shapes) draw(painter, n);
        }
        const int skip = pixelRow(strip.top) - pixelRow(strip.from);
        const int own = rowsOf(strip.top, strip.bottom);
        for (int row = 0; row < own; ++row)
            std::memcpy(pixels + (pixelRow(strip.top) + row) * rowBytes, band.constScanLine(skip + row),
                        rowBytes);
    });
    // Rows past the last band's, should the image's points end within a pixel.
    for (int row = std::max(0, std::min(rows, pixelRow(all.back().bottom))); row < rows; ++row)
        std::memcpy(pixels + row * rowBytes, before.constScanLine(row), rowBytes);
    std::swap(image, spare);
    return int(all.size());
}

}  // namespace tolvane::StripPainter
