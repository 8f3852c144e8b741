/*
 * These tests check how a song becomes an Apple Music address: the search page's URL is built
 * directly, an allow-list decides which addresses may be opened, and ITunesMusicSearch asks a
 * service for the song's own page. For the last, a loopback HTTPS server plays the service,
 * answering with the body and status a test has set and keeping the query it received. The search
 * runs over the real curl transport, which is given the test certificate authority. Its answer
 * comes back through the Qt event loop, so a test has to wait for it.
 */
#include <QUrlQuery>
#include <QtTest>

#include <atomic>
#include <mutex>

#include "LoopbackServer.h"
#include "app/interfaces/MusicSearch.h"
#include "platform/musicsearch/ITunesMusicSearch.h"

using namespace tolvane;
using tolvane::testing::LoopbackServer;
using tolvane::testing::TestCertificateAuthority;

namespace {

// The artist, a space and the title used below, full of characters with a meaning in a URL: &
// would split the query, # would begin a fragment and % an escape.
const std::string trickyTerm = "AC/DC & Friends #1 + 2 = 100%";

// The value of the one "term" item, decoded the way a server reads it.
QString termOf(const QUrl& url) {
    const QUrlQuery query(url);
    return query.queryItemValue(QStringLiteral("term"), QUrl::FullyDecoded);
}

// The address goes into the JSON as it is, so it must hold no quote or backslash.
std::string hit(const std::string& page) {
    return R"({"resultCount":1,"results":[{"kind":"song","trackName":"T","trackViewUrl":")" + page +
           R"("}]})";
}

}  // namespace

class MusicSearchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LoopbackServer> server_;
    // The route's handler runs on a server thread while the tests read params_ on their own.
    std::mutex mutex_;
    std::string body_;
    // Stays from test to test, like body_; the rows after the 500 one in everyFailureGivesNone set
    // it back to 200.
    int status_ = 200;
    // A multimap, so that a term sent twice would be seen as two.
    std::multimap<std::string, std::string> params_;

    std::optional<QUrl> search(const Song& song) {
        ITunesMusicSearch search(std::make_shared<CurlTransport>(
                                     CurlTransport::Options{TestCertificateAuthority::shared().caFile()}),
                                 "DE", QUrl(QString::fromStdString(server_->url("/search"))));
        // The outer optional tells whether an answer came, the inner one whether it held a page.
        std::optional<std::optional<QUrl>> answer;
        QObject receiver;
        search.find(song, &receiver, [&](std::optional<QUrl> page) { answer = page; });
        // QTRY macros leave the enclosing function with a bare return, which this function's
        // return type forbids; hence the lambda. After a timeout the failure is already recorded
        // and the result is empty.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 15000); }();
        return answer.value_or(std::nullopt);
    }

private slots:
    void init() {
        server_ = std::make_unique<LoopbackServer>(LoopbackServer::Scheme::https);
        server_->routes().Get("/search",
                              [this](const httplib::Request& request, httplib::Response& response) {
                                  std::lock_guard lock(mutex_);
                                  params_ = {request.params.begin(), request.params.end()};
                                  response.status = status_;
                                  response.set_content(body_, "application/json");
                              });
        server_->start();
    }
    void cleanup() { server_.reset(); }

    void theSearchPageTakesTheWholeTextAsOneTerm() {
        const QUrl url = appleMusicSearchURL(Song(std::string("AC/DC & Friends"), "#1 + 2 = 100%"));
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.path(), QStringLiteral("/search"));
        // An unescaped & in the artist would make this more than one item.
        QCOMPARE(QUrlQuery(url).queryItems(QUrl::FullyDecoded).size(), 1);
        QCOMPARE(termOf(url), QString::fromStdString(trickyTerm));
        QVERIFY(!url.toString(QUrl::FullyEncoded).contains(' '));
    }

    void onlyHttpsAddressesOnAppleComMayBeOpened_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("catalog") << "https://music.apple.com/de/album/x/1?i=2" << true;
        QTest::newRow("apex") << "https://apple.com/x" << true;
        QTest::newRow("http") << "http://music.apple.com/x" << false;
        QTest::newRow("look-alike") << "https://music.apple.com.evil.example/x" << false;
        // Ends in "apple.com" but without a dot before it, so a bare suffix comparison would let
        // it through.
        QTest::newRow("suffix") << "https://notapple.com/x" << false;
        // The host here is evil.example; what stands before the @ is a user name.
        QTest::newRow("user info") << "https://apple.com@evil.example/x" << false;
        QTest::newRow("other scheme") << "file:///etc/passwd" << false;
    }
    void onlyHttpsAddressesOnAppleComMayBeOpened() {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(isAppleMusicAddress(QUrl(address)), allowed);
    }

    void aHitGivesTheSongsPageAndTheRequestAsksForOneSong() {
        body_ = hit("https://music.apple.com/de/album/song/123?i=456");
        const auto page = search(Song(std::string("AC/DC & Friends"), "#1 + 2 = 100%"));
        QCOMPARE(page, std::optional(QUrl("https://music.apple.com/de/album/song/123?i=456")));
        std::lock_guard lock(mutex_);
        // The server reads a bare plus in a query as a space, so an equal term shows that the plus
        // went out escaped.
        QCOMPARE(params_.find("term")->second, trickyTerm);
        QCOMPARE(params_.count("term"), size_t(1));
        QCOMPARE(params_.find("entity")->second, std::string("song"));
        QCOMPARE(params_.find("media")->second, std::string("music"));
        QCOMPARE(params_.find("limit")->second, std::string("1"));
        QCOMPARE(params_.find("country")->second, std::string("DE"));
    }

    void everyFailureGivesNone_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::newRow("no result") << 200 << R"({"resultCount":0,"results":[]})";
        QTest::newRow("malformed") << 200 << R"({"results":[{"trackViewUrl":)";
        QTest::newRow("no address") << 200 << R"({"results":[{"trackName":"T"}]})";
        // The body is a good hit, so the status alone must turn it down. In the two rows below the
        // answer is well formed and the address alone is wrong.
        QTest::newRow("server error") << 500 << QString::fromStdString(hit("https://music.apple.com/x"));
        QTest::newRow("http address") << 200 << QString::fromStdString(hit("http://music.apple.com/x"));
        QTest::newRow("foreign address") << 200 << QString::fromStdString(hit("https://evil.example/x"));
    }
    void everyFailureGivesNone() {
        QFETCH(int, status);
        QFETCH(QString, body);
        status_ = status;
        body_ = body.toStdString();
        QCOMPARE(search(Song(std::nullopt, "Title")), std::optional<QUrl>());
    }

    void anUnreachableServiceGivesNone() {
        // The search must still call back with nothing: if no answer came, search() would record a
        // timeout.
        server_->stop();
        QCOMPARE(search(Song(std::nullopt, "Title")), std::optional<QUrl>());
    }

    void noAnswerReachesAReceiverThatIsGone() {
        body_ = hit("https://music.apple.com/x");
        ITunesMusicSearch search(std::make_shared<CurlTransport>(
                                     CurlTransport::Options{TestCertificateAuthority::shared().caFile()}),
                                 "", QUrl(QString::fromStdString(server_->url("/search"))));
        std::atomic<int> answers = 0;
        auto receiver = std::make_unique<QObject>();
        search.find(Song(std::nullopt, "T"), receiver.get(), [&](std::optional<QUrl>) { ++answers; });
        // Destroyed before this test runs the event loop again, while the request may still be
        // under way.
        receiver.reset();
        // Keeps the event loop running long enough for the loopback server's reply to arrive; a
        // check made at once would pass without proving anything.
        QTest::qWait(1500);
        QCOMPARE(answers.load(), 0);
    }
};

QTEST_MAIN(MusicSearchTest)
#include "MusicSearch_test.moc"
