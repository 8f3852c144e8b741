/*
 * Measures how quickly a title announced by a live stream reaches the bar and the big window. A
 * local Icecast serves the stream and the real GStreamer engine plays it, wrapped in
 * AnnouncingEngine, which notes when each metadata text first arrives and then passes it on to the
 * player. The test changes the title on the server, waits for the engine's report and from then on
 * gives both views one second to show it.
 */
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <mutex>

#include "app/views/nowplaying/BigNowPlayingView.h"
#include "app/views/nowplaying/NowPlayingBar.h"
#include "app/views/nowplaying/StatusLine.h"
#include "app/views/toolkit/Animations.h"
#include "app/views/toolkit/FitLabel.h"
#include "app/views/toolkit/OneLineLabel.h"
#include "platform/media/GstMediaEngine.h"
#include "support/EngineOptions.h"
#include "support/GrabSheet.h"
#include "support/Peers.h"
#include "support/ViewRig.h"

using namespace tolvane;

namespace {

// The real engine, noting when the stream announced each title (the moment the engine reports
// it) before the player hears of it.
class AnnouncingEngine final : public MediaEngine, MediaEngine::Listener {
public:
    // The wrapper makes itself the inner engine's listener, so commands pass inward and reports
    // pass outward through it. The clock is held by reference and must outlive the engine.
    explicit AnnouncingEngine(QElapsedTimer& clock) : inner_(testpeers::fakeSinkOptions()), clock_(clock) {
        inner_.setListener(this);
    }

    // Only stored, not handed to the inner engine, which would otherwise report past the wrapper.
    // It must be set before playback, as the reports are forwarded without a null check.
    void setListener(MediaEngine::Listener* listener) override { outer_ = listener; }
    void setItem(const std::string& url, int64_t token) override { inner_.setItem(url, token); }
    void play() override { inner_.play(); }
    void pause() override { inner_.pause(); }
    void setVolume(double volume) override { inner_.setVolume(volume); }
    std::vector<AudioOutput> audioOutputs() override { return inner_.audioOutputs(); }
    void setAudioOutput(const std::string& id) override { inner_.setAudioOutput(id); }

    void playing(int64_t token) override { outer_->playing(token); }
    void failed(int64_t token, std::string description, FailureCause cause) override {
        outer_->failed(token, std::move(description), cause);
    }
    void volumeChanged(int64_t token, double volume) override { outer_->volumeChanged(token, volume); }
    void metadata(int64_t token, MetadataBatch batch) override {
        {
            // The lock covers only the map and is released before the batch is forwarded, so the
            // listener's work never runs under it. Only the first time of each text is kept; a
            // repeated report doesn't move it.
            std::lock_guard lock(mutex_);
            for (const auto& [key, text] : batch.pairs)
                if (!announced_.contains(text)) announced_.emplace(text, clock_.elapsed());
        }
        outer_->metadata(token, std::move(batch));
    }

    // When a batch whose text holds `title` was first reported, in ms of the test's clock.
    std::optional<qint64> announcedAt(const std::string& title) {
        std::lock_guard lock(mutex_);
        // Matches part of a text, because the stream sends artist and title together: "First
        // Title" is found in "Loopback Artist - First Title".
        for (const auto& [text, at] : announced_)
            if (text.find(title) != std::string::npos) return at;
        return std::nullopt;
    }

private:
    GstMediaEngine inner_;
    QElapsedTimer& clock_;
    MediaEngine::Listener* outer_ = nullptr;
    std::mutex mutex_;
    std::map<std::string, qint64> announced_;
};

}  // namespace

class NowPlayingLiveTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    void aStreamTitleReachesTheBarAndTheBigWindowWithinASecond() {
        testpeers::Icecast icecast;
        QVERIFY(icecast.start(false));
        QVERIFY(icecast.setTitle(QStringLiteral("Loopback Artist - First Title")));

        // Declared before the rig so that it is still there when the rig's engine is destroyed.
        QElapsedTimer clock;
        clock.start();
        AnnouncingEngine* engine = nullptr;
        testpeers::ViewRig rig;
        // Must be set before the model is made. The engine is handed over with its ownership, and
        // the test keeps a plain pointer just to ask for announcement times.
        rig.makeEngine = [&] {
            auto made = std::make_unique<AnnouncingEngine>(clock);
            engine = made.get();
            return made;
        };
        // Saving on, so the model keeps the songs heard.
        AppModel& m = rig.make(true);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* bar = new NowPlayingBar(m, nullptr, &host);
        layout->addWidget(bar);
        host.resize(900, 80);
        host.show();
        BigNowPlayingView big(m);
        big.show();
        QVERIFY(QTest::qWaitForWindowExposed(&big));

        const std::string address = icecast.streamUrl().toStdString();
        m.play(testStation(
            {.id = "loopback", .name = "Loopback Radio", .url = address, .urlResolved = address}));
        auto* status = bar->findChild<StatusLine*>("statusLine");
        auto* title = big.findChild<FitLabel*>("bigSongTitle");

        for (const std::string& song : std::vector<std::string>{"First Title", "Second Title"}) {
            if (song == "Second Title")
                QVERIFY(icecast.setTitle(QStringLiteral("Loopback Artist - Second Title")));
            // The stream separates artist and title with a hyphen, while the status line joins
            // them with an en dash. The big window shows the title alone.
            const QString display = QStringLiteral("Loopback Artist – ") + QString::fromStdString(song);
            // Starting up and buffering may take long, so this generous limit covers only the wait
            // for the announcement and doesn't count towards the one second.
            QTRY_VERIFY_WITH_TIMEOUT(engine->announcedAt(song).has_value(), 20000);
            // The loop below ends once both views match or 1000 ms have passed since this moment.
            // It keeps events running in between, and the comparisons after it decide the result.
            const qint64 announced = *engine->announcedAt(song);
            // Both views show it at most one second after the stream's announcement.
            while (clock.elapsed() - announced <= 1000 &&
                   !(status->fullText() == display && title->text() == QString::fromStdString(song)))
                QTest::qWait(5);
            QCOMPARE(status->fullText(), display);
            QCOMPARE(title->text(), QString::fromStdString(song));
            QVERIFY(title->isVisible());
        }
        // The first song is now one heard earlier on this station.
        const auto earlier = big.findChildren<OneLineLabel*>("earlierTitle");
        // Two songs were heard, but the current one isn't listed as earlier, so one entry remains.
        QCOMPARE(earlier.size(), 1);
        QCOMPARE(earlier.front()->fullText(), QStringLiteral("First Title"));
        QVERIFY(grabs::save(host, "nowplaying-live-bar.png"));
        QVERIFY(grabs::save(big, "nowplaying-live-big.png"));
        m.player().stop();
    }
};

QTEST_MAIN(NowPlayingLiveTest)
#include "NowPlayingLive_test.moc"
