#include <QtTest>

#include "platform/media/GstMediaEngine.h"
#include "support/EngineOptions.h"

using namespace tolvane;

namespace {

// Whether a library of that name is mapped into this process.
bool mapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

}  // namespace

// In a process of its own: whatever a stream loads stays loaded.
class GstMediaEngineWarmUpTest : public QObject {
    Q_OBJECT

private slots:
    // An idle player holds none of the stream plugins (the libav plugin alone brings tens of
    // megabytes of libraries); they load when asked for, ahead of a start.
    void theStreamPluginsLoadOnlyWhenAskedFor() {
        GstMediaEngine engine(testpeers::fakeSinkOptions());
        // The automatic output is among the warm-up's last elements.
        QTRY_VERIFY_WITH_TIMEOUT(mapped("libgstautodetect.so"), 30000);
        QVERIFY(!mapped("libgstlibav.so"));
        GstMediaEngine::startStreamWarmUp();
        QTRY_VERIFY_WITH_TIMEOUT(mapped("libgstlibav.so"), 30000);
    }
};

QTEST_GUILESS_MAIN(GstMediaEngineWarmUpTest)
#include "GstMediaEngineWarmUp_test.moc"
