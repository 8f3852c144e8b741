/*
 * Checks the loader's rules for when to ask, whom to ask, what to accept and what to keep, with a
 * faked transport and a clock that stands still until a test moves it. The loader leaves two
 * files: the feed itself, and a meta file with the time of the last check, the validators and the
 * address the feed came from. A refresh stamps the time, asks the addresses in order and stores
 * the first acceptable feed. Because loader() builds a new object on every call, what one step
 * hands to the next must pass through those files.
 */
#include <QTest>

#include "LoaderFixtures.h"
#include "applist/MoreAppsValidator.h"

using namespace tolvane::moreapps;
using namespace applisttest;
using namespace std::chrono_literals;
using Clock = MoreAppsLoader::Clock;
using Meta = MoreAppsLoader::Meta;

class MoreAppsLoaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<FakeTransport> fake_;
    // Shared with the loaders by reference, through a lambda. Adding to it moves time for loaders
    // that already exist too.
    Clock::time_point now_;
    // Stands for the copy shipped in the package. It is read when a loader asks, and init()
    // empties it, so by default there is none.
    std::optional<QByteArray> bundled_;

    // The numbers are the most entries accepted from each address, 200 and 60. The folder is
    // nested and init() does not create it, so storing the first download also proves that the
    // loader makes missing folders.
    MoreAppsLoader loader() {
        return {{{firstURL, 200}, {secondURL, 60}},
                folder_->filePath(QStringLiteral("Caches/app/MoreApps")),
                [this] { return bundled_; },
                [this] { return now_; },
                fake_->function()};
    }
    QString cacheFile() const {
        return folder_->filePath(QStringLiteral("Caches/app/MoreApps/more-apps.json"));
    }
    // A missing or unreadable meta file turns into an empty Meta here. A check that a field is
    // unset therefore also passes when there is no file at all.
    Meta meta() { return loader().readMeta().value_or(Meta{}); }
    // Prepares the state after an earlier download. Most callers leave checkedAt unset, which
    // makes the next refresh due without moving the clock.
    void store(const QByteArray& feed, const Meta& meta) {
        writeFile(cacheFile(), feed);
        loader().writeMeta(meta);
    }

private slots:
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        fake_ = std::make_unique<FakeTransport>();
        // Whole seconds survive being written as a number in the meta file and read back, so the
        // tests can compare the stamp for equality.
        now_ = Clock::time_point(std::chrono::seconds(1'800'000'000));
        bundled_.reset();
    }

    // The answer function reads the meta file in the middle of the request. The stamp must already
    // be there, so that a refresh that is cut off still counts as the day's check.
    void firstRefreshStampsFirstThenStoresTheDownload() {
        const QByteArray body = feedOf(2);
        std::optional<Meta> metaDuringRequest;
        fake_->answer(firstURL, [&](const HTTPRequest&) {
            metaDuringRequest = loader().readMeta();
            HTTPResponse response;
            response.status = 200;
            response.body = body.toStdString();
            // One name is in lower case on purpose: servers may write header names either way, and
            // both validators must be found.
            response.headers = {{"etag", "\"v1\""}, {"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}};
            return response;
        });

        QVERIFY(loader().isRefreshDue());
        const auto feed = loader().refresh();
        QVERIFY(feed);
        QCOMPARE(feed->apps.size(), 2);

        QVERIFY(metaDuringRequest);
        // Only the time is set at this point. Validators and address are added once the feed they
        // belong to has been stored.
        QCOMPARE(*metaDuringRequest, (Meta{std::nullopt, std::nullopt, now_, std::nullopt}));
        const auto sent = fake_->sent();
        QCOMPARE(sent.size(), 1u);
        // Without a cached feed a 304 would leave the loader with nothing, so neither condition
        // may be sent.
        QVERIFY(!headerOf(sent[0], "If-None-Match") && !headerOf(sent[0], "If-Modified-Since"));
        QCOMPARE(*headerOf(sent[0], "Accept"), std::string("application/json"));
        QCOMPARE(sent[0].idleTimeout, std::chrono::milliseconds(5s));

        QCOMPARE(readFile(cacheFile()), body);
        QCOMPARE(meta(), (Meta{QStringLiteral("\"v1\""), QStringLiteral("Tue, 01 Dec 2026 10:00:00 GMT"),
                               now_, firstURL.toString()}));
    }

    // Failed checks count as well: both addresses answer 500, yet the next try has to wait. The
    // limit is inclusive, as 86,399 seconds later is too early and 86,400 is due.
    void checksAtMostOnceADay() {
        fake_->answer(firstURL, 500);
        fake_->answer(secondURL, 500);
        QVERIFY(!loader().refresh());
        const auto asked = fake_->sent().size();

        now_ += 86399s;
        QVERIFY(!loader().isRefreshDue());
        QVERIFY(!loader().refresh());
        QCOMPARE(fake_->sent().size(), asked);

        now_ += 1s;
        QVERIFY(loader().isRefreshDue());
    }

    void dueRule_data() {
        QTest::addColumn<QByteArray>("metaJSON");
        QTest::addColumn<bool>("due");
        // now_ is 1,800,000,000 s after 1970, i.e. 821,692,800 s after 2001.
        QTest::newRow("no meta") << QByteArray() << true;
        QTest::newRow("no checkedAt") << QByteArray(R"({"etag":"x"})") << true;
        // 821,692,800 less 3,600 seconds. It is the plain case of a check that is still recent.
        QTest::newRow("an hour ago") << QByteArray(R"({"checkedAt":821689200})") << false;
        // 3,600 seconds ahead of now_. A stamp from the future is due, otherwise a clock once set
        // wrong could block checks for as long as it was ahead.
        QTest::newRow("an hour in the future") << QByteArray(R"({"checkedAt":821696400})") << true;
        // Exactly 86,400 seconds back, so this row sits on the limit and is due.
        QTest::newRow("a day ago") << QByteArray(R"({"checkedAt":821606400})") << true;
        // Half a second ago: fractions are read, and the unknown key does not spoil the file.
        QTest::newRow("fractional") << QByteArray(R"({"checkedAt":821692799.5,"other":1})") << false;
        QTest::newRow("checkedAt a string") << QByteArray(R"({"checkedAt":"821692799"})") << true;
        // The time alone, one second ago, would say not due. The wrong type of etag discards the
        // whole file, and with it the stamp.
        QTest::newRow("etag a number makes no meta")
            << QByteArray(R"({"checkedAt":821692799,"etag":5})") << true;
        QTest::newRow("not JSON") << QByteArray("{") << true;
    }

    void dueRule() {
        QFETCH(QByteArray, metaJSON);
        QFETCH(bool, due);
        if (!metaJSON.isEmpty())
            writeFile(folder_->filePath(QStringLiteral("Caches/app/MoreApps/more-apps.meta.json")), metaJSON);
        QCOMPARE(loader().isRefreshDue(), due);
    }

    // Numbers no clock can hold still read as a date in the far past or future, keep the rest of
    // the file, and make the check due.
    void damagedDatesReadAsFarPastOrFuture_data() {
        QTest::addColumn<QByteArray>("metaJSON");
        QTest::addColumn<bool>("future");
        QTest::newRow("1e300") << QByteArray(R"({"checkedAt":1e300,"etag":"x"})") << true;
        // A signed 64-bit count of nanoseconds ends near 9.22e9 seconds, so 9.3e9 is just beyond
        // it while 1e300 is far beyond. Converting either without a range check would overflow.
        QTest::newRow("9.3e9") << QByteArray(R"({"checkedAt":9.3e9,"etag":"x"})") << true;
        QTest::newRow("-1e300") << QByteArray(R"({"checkedAt":-1e300,"etag":"x"})") << false;
        QTest::newRow("-9.3e9") << QByteArray(R"({"checkedAt":-9.3e9,"etag":"x"})") << false;
    }

    void damagedDatesReadAsFarPastOrFuture() {
        QFETCH(QByteArray, metaJSON);
        QFETCH(bool, future);
        writeFile(folder_->filePath(QStringLiteral("Caches/app/MoreApps/more-apps.meta.json")), metaJSON);
        const std::optional<Meta> read = loader().readMeta();
        QVERIFY(read && read->checkedAt);
        // The odd date must not cost the validators, unlike an etag of the wrong type, which makes
        // the file count as no meta.
        QCOMPARE(read->etag, std::optional<QString>(QStringLiteral("x")));
        const auto years50 = std::chrono::hours(24 * 365 * 50);
        if (future) {
            QVERIFY(*read->checkedAt > now_);
            QVERIFY(*read->checkedAt - now_ > years50);
        } else {
            QVERIFY(*read->checkedAt < now_);
            // The difference must fit the clock as well. With now_ after 1970, subtracting the
            // clock's lowest value would overflow, so a far-past date has to stay above it.
            QVERIFY(now_ - *read->checkedAt > years50);
        }
        // Due both ways: the far past is more than a day old, and a date in the future always
        // counts as due.
        QVERIFY(loader().isRefreshDue());
    }

    // Unset fields are left out, not written as null, and the time is a bare number: 1,800,000,000
    // less the 978,307,200 seconds between 1970 and 2001 gives 821,692,800.
    void metaIsWrittenCompactWithSecondsSince2001() {
        loader().writeMeta(Meta{QStringLiteral("e"), std::nullopt, now_, std::nullopt});
        const QByteArray written =
            readFile(folder_->filePath(QStringLiteral("Caches/app/MoreApps/more-apps.meta.json")));
        QCOMPARE(written, QByteArray(R"({"checkedAt":821692800,"etag":"e"})"));
    }

    // The second address has a newer feed ready but is not asked, because a 304 confirms the
    // cached one. refresh() returns nothing here, as there is no new feed to show. "Mon" is no
    // full date, which shows that the validator is sent back as stored.
    void notModifiedEndsTheRefresh() {
        store(feedOf(1),
              Meta{QStringLiteral("\"v1\""), QStringLiteral("Mon"), std::nullopt, firstURL.toString()});
        fake_->answer(firstURL, 304);
        fake_->answer(secondURL, 200, feedOf(3));
        QVERIFY(!loader().refresh());
        const auto sent = fake_->sent();
        QCOMPARE(sent.size(), 1u);
        QCOMPARE(*headerOf(sent[0], "If-None-Match"), std::string("\"v1\""));
        QCOMPARE(*headerOf(sent[0], "If-Modified-Since"), std::string("Mon"));
        QCOMPARE(readFile(cacheFile()), feedOf(1));
    }

    // A tag means something only to the address that issued it. The stored one came from the
    // second address, so the first is asked without it and its feed then replaces the cache, the
    // address and the tag.
    void cacheFromTheSecondAddressSwitchesToTheFirst() {
        store(feedOf(1), Meta{QStringLiteral("\"v1\""), std::nullopt, std::nullopt, secondURL.toString()});
        fake_->answer(firstURL, 200, feedOf(4));
        const auto feed = loader().refresh();
        QVERIFY(feed);
        QCOMPARE(feed->apps.size(), 4);
        QVERIFY(!headerOf(fake_->sent()[0], "If-None-Match"));
        QCOMPARE(readFile(cacheFile()), feedOf(4));
        QCOMPARE(meta().url, std::optional<QString>(firstURL.toString()));
        QCOMPARE(meta().etag, std::nullopt);  // the new answer had none
    }

    void failuresMoveOnToTheSecondAddress_data() {
        QTest::addColumn<int>("firstStatus");  // 0: the transport fails
        QTest::newRow("404") << 404;
        // No condition was sent, as there is no cache, so "not modified" refers to nothing the
        // loader has. It counts as a failure like the others.
        QTest::newRow("304 to an unconditional request") << 304;
        QTest::newRow("time-out") << 0;
        QTest::newRow("200 that is not a feed") << 200;
    }

    void failuresMoveOnToTheSecondAddress() {
        QFETCH(int, firstStatus);
        if (firstStatus == 0) {
            fake_->answer(firstURL, [](const HTTPRequest&) -> HTTPResponse {
                // The transport reports a time-out by throwing. refresh() has to catch it and go
                // on to the next address.
                throw tolvane::TransportError(tolvane::TransportError::Kind::timedOut, "silent");
            });
        } else {
            fake_->answer(firstURL, firstStatus, "<html>");
        }
        fake_->answer(secondURL, 200, feedOf(2));
        const auto feed = loader().refresh();
        QVERIFY(feed);
        QCOMPARE(fake_->sent().size(), 2u);
        QCOMPARE(readFile(cacheFile()), feedOf(2));
        // The address that really delivered is recorded, as it decides who gets the validators
        // next time.
        QCOMPARE(meta().url, std::optional<QString>(secondURL.toString()));
    }

    // 61 entries are one over the second address's limit, though they would fit the first one's
    // 200. The feed is refused as a whole, not cut to 60, and the old cache stays.
    void tooManyEntriesForTheAddressFail() {
        store(feedOf(1), Meta{});
        fake_->answer(firstURL, 500);
        fake_->answer(secondURL, 200, feedOf(61));
        QVERIFY(!loader().refresh());
        QCOMPARE(readFile(cacheFile()), feedOf(1));
    }

    void finalAddressMustStayOnTheHostOverHTTPS_data() {
        QTest::addColumn<QString>("finalURL");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("no redirect reported") << "" << true;
        // Host names do not depend on case, and the path may differ. Only the scheme and the host
        // are held to the original.
        QTest::newRow("same host, other case") << "https://MAKER.example/elsewhere.json" << true;
        QTest::newRow("other host over https") << "https://cdn.example/more-apps-2.json" << false;
        QTest::newRow("same host over http") << "http://maker.example/more-apps-2.json" << false;
    }

    void finalAddressMustStayOnTheHostOverHTTPS() {
        QFETCH(QString, finalURL);
        QFETCH(bool, accepted);
        const QByteArray body = feedOf(1);
        fake_->answer(firstURL, [&](const HTTPRequest&) {
            HTTPResponse response;
            response.status = 200;
            response.body = body.toStdString();
            response.effectiveURL = finalURL.toStdString();
            return response;
        });
        // The second address has no route and fails, so the result depends on the first answer
        // alone.
        QCOMPARE(loader().refresh().has_value(), accepted);
        QCOMPARE(QFile::exists(cacheFile()), accepted);
    }

    // Stored validators go back out as request headers, so text that is too long or not plain
    // printable ASCII is dropped.
    void unfitValidatorsAreNotKept_data() {
        QTest::addColumn<QString>("etag");
        QTest::newRow("201 characters") << QString(201, 'e');
        QTest::newRow("outside printable ASCII") << QStringLiteral("\"v\u00e9\"");
        QTest::newRow("control character") << QStringLiteral("\"v\t1\"");
    }

    void unfitValidatorsAreNotKept() {
        QFETCH(QString, etag);
        fake_->answer(firstURL, 200, feedOf(1), {{"ETag", etag.toStdString()}, {"Last-Modified", "Mon"}});
        QVERIFY(loader().refresh());
        // Each validator is judged by itself: the unfit tag goes, while the date from the same
        // answer is kept and used the next day.
        QCOMPARE(meta().etag, std::nullopt);
        QCOMPARE(meta().lastModified, std::optional<QString>(QStringLiteral("Mon")));

        now_ += 86400s;
        fake_->answer(firstURL, 304);
        QVERIFY(!loader().refresh());
        // This is the request to the first address only because the 304 ended the refresh. It was
        // a valid reply, since the date alone makes the request conditional.
        const HTTPRequest conditional = fake_->sent().back();
        QVERIFY(!headerOf(conditional, "If-None-Match"));
        QCOMPARE(*headerOf(conditional, "If-Modified-Since"), std::string("Mon"));
    }

    // 201 entries are over the local limit of 200, so the cache cannot be shown. Sending its tag
    // could bring a 304 that confirms an unusable feed, so the tag is held back and the 304 that
    // comes anyway counts as a failure.
    void anInvalidCacheMakesEveryRequestUnconditional() {
        store(feedOf(201), Meta{QStringLiteral("\"v1\""), std::nullopt, std::nullopt, firstURL.toString()});
        fake_->answer(firstURL, 304);
        fake_->answer(secondURL, 500);
        QVERIFY(!loader().refresh());
        const auto sent = fake_->sent();
        QCOMPARE(sent.size(), 2u);
        for (const auto& request : sent) QVERIFY(!headerOf(request, "If-None-Match"));
    }

    // Only the time changes when all addresses fail. Validators and address still describe the
    // cached feed and must survive, so that the next check can be conditional.
    void everyAddressFailing() {
        store(feedOf(1), Meta{QStringLiteral("\"v1\""), std::nullopt, std::nullopt, firstURL.toString()});
        QVERIFY(!loader().refresh());  // no routes: both fail
        QCOMPARE(readFile(cacheFile()), feedOf(1));
        QCOMPARE(meta(), (Meta{QStringLiteral("\"v1\""), std::nullopt, now_, firstURL.toString()}));
        now_ += 86399s;
        QVERIFY(!loader().isRefreshDue());
    }

    void aDownloadThatCannotBeStoredIsStillReturned() {
        store(feedOf(1), Meta{QStringLiteral("\"old\""), std::nullopt, std::nullopt, secondURL.toString()});
        // A folder where the cache file should be makes its replacement fail.
        QFile::remove(cacheFile());
        QVERIFY(QDir().mkpath(cacheFile()));
        fake_->answer(firstURL, 200, feedOf(3), {{"ETag", "\"new\""}});
        const auto feed = loader().refresh();
        QVERIFY(feed);
        QCOMPARE(feed->apps.size(), 3);
        // The new tag must not be saved without its feed. Otherwise the next request could earn a
        // 304 for content that was never written.
        QCOMPARE(meta().etag, std::optional<QString>(QStringLiteral("\"old\"")));
        QCOMPARE(meta().url, std::optional<QString>(secondURL.toString()));
    }

    void noFeedsMeansNoRequest() {
        // The feeds are a plain member, so this local loader can be emptied without touching those
        // that loader() makes later.
        MoreAppsLoader empty = loader();
        empty.feeds.clear();
        QVERIFY(!empty.refresh());
        QVERIFY(fake_->sent().empty());
    }

    void initialFeedPrefersTheCacheThenThePackageCopy() {
        QCOMPARE(loader().initialFeed().second, MoreAppsSource::none);
        bundled_ = feedOf(2, QStringLiteral("b"));
        // The feed is there only when the source is not none, so the source is checked before the
        // feed is used.
        auto [feed, source] = loader().initialFeed();
        QCOMPARE(source, MoreAppsSource::bundled);
        QCOMPARE(feed->apps.first().id, QStringLiteral("b0"));

        // An invalid cache is passed over for the package copy instead of leaving the list empty.
        // The 200 entries below show that the limit itself is still accepted.
        writeFile(cacheFile(), feedOf(201));  // over the local limit of 200
        QCOMPARE(loader().initialFeed().second, MoreAppsSource::bundled);
        writeFile(cacheFile(), feedOf(200));
        QCOMPARE(loader().initialFeed().second, MoreAppsSource::cache);
    }

    // Guards the shipped data rather than the code: a copy that no longer decodes would leave a
    // first start without any feed. Its single entry is the program's own, which the list filters
    // out by id.
    void theShippedCopyIsAValidFeedOfThisProgram() {
        const auto bytes = MoreAppsLoader::defaultBundled();
        QVERIFY(bytes);
        const MoreAppsDecoded decoded = MoreAppsValidator::decode(*bytes, 200);
        QVERIFY(std::holds_alternative<MoreAppsFeed>(decoded));
        const MoreAppsFeed& feed = std::get<MoreAppsFeed>(decoded);
        QCOMPARE(feed.apps.size(), 1);
        QCOMPARE(feed.apps.first().id, QStringLiteral("tolvane"));
    }

    void defaults() {
        const auto feeds = MoreAppsLoader::defaultFeeds();
        QCOMPARE(feeds, (QList<MoreAppsFeedSource>{{firstURL, 200}, {secondURL, 60}}));
        QCOMPARE(MoreAppsLoader::defaultURL(), firstURL);
        // With no feeds of its own, primaryURL() falls back to the default address, so callers get
        // a usable one either way.
        MoreAppsLoader none = loader();
        none.feeds.clear();
        QCOMPARE(none.primaryURL(), firstURL);
        QCOMPARE(loader().primaryURL(), firstURL);
        QVERIFY(MoreAppsLoader::defaultCacheDirectory().endsWith(QStringLiteral("/MoreApps")));
        // The default must be a lasting folder. In a temporary one the stamp could vanish and with
        // it the limit of one check a day.
        QVERIFY(!MoreAppsLoader::defaultCacheDirectory().startsWith(QDir::tempPath()));
    }

    // Every source must survive the way to text and back. Spelling counts, so "Network" with a
    // capital gives no source instead of a near match.
    void sourceRawValues() {
        for (auto source :
             {MoreAppsSource::network, MoreAppsSource::cache, MoreAppsSource::bundled, MoreAppsSource::none})
            QCOMPARE(moreAppsSourceFrom(rawValue(source)), std::optional(source));
        QCOMPARE(moreAppsSourceFrom(QStringLiteral("Network")), std::nullopt);
    }

    void theTransportCapsTimeAndBody() {
        // Keeps the request as it reaches the real transport interface and answers at once with an
        // empty response, so nothing goes over the network.
        struct Recorder : tolvane::HTTPTransport {
            HTTPRequest seen;
            HTTPResponse data(const HTTPRequest& request, std::stop_token) override {
                seen = request;
                return {};
            }
        };
        auto recorder = std::make_shared<Recorder>();
        // The request is passed in with its defaults, so the limits seen by the recorder are those
        // set by the wrapper and not by refresh(). The test keeps its own pointer to the recorder
        // to read them afterwards.
        MoreAppsLoader::transportOver(recorder)(HTTPRequest{});
        QCOMPARE(recorder->seen.totalTimeout, std::optional<std::chrono::milliseconds>(10s));
        // 262,145 is 256 times 1,024 plus one byte.
        QCOMPARE(recorder->seen.maxBodyBytes, 262145u);
    }
};

// No window system is needed: the loader is called directly and its results are checked as soon as
// the calls return.
QTEST_GUILESS_MAIN(MoreAppsLoaderTest)
#include "MoreAppsLoader_test.moc"
