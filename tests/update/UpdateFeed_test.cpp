/*
 * Checks version ordering and the parsing of update feeds, using XML documents built in memory.
 * The feed() helper wraps item markup in a complete document, which goes to parseFeed, and the
 * tests then look at the ok flag, the error text and the items. Two kinds of failure are kept
 * apart: an item that lacks something needed is dropped while its neighbours survive, but a
 * document that is malformed, too large or declares a document type is refused as a whole. Most
 * cases are table rows, with a _data slot feeding the test slot of the same name.
 */
#include <QtTest>

#include "update/Feed.h"
#include "update/Version.h"

using namespace tolvane::update;

namespace {

// Has the form the parser accepts, 64 bytes once decoded. No key is involved, so these tests cover
// the form of a signature, not its validity.
const QByteArray signature64 = QByteArray(64, 'x').toBase64();

// The prolog lands between the XML declaration and the root element, where a DOCTYPE must stand.
// Items are inserted unescaped, so a caller can pass broken markup on purpose. The tu prefix is
// bound here, which lets items use it without declaring it.
QByteArray feed(const QByteArray& items, const QByteArray& prolog = {}) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + prolog +
           "<rss version=\"2.0\" "
           "xmlns:tu=\"https://tolvane.org/xmlns/update-feed/1\"><channel><title>Tolvane</title>" +
           items + "</channel></rss>";
}

}  // namespace

class UpdateFeedTest : public QObject {
    Q_OBJECT

private slots:
    void versionsCompare_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // Digit runs compare as numbers: 9 is less than 10, although plain text order would put
        // "1.10" first.
        QTest::newRow("numeric runs") << "1.9"
                                      << "1.10" << -1;
        QTest::newRow("equal") << "1.0"
                               << "1.0" << 0;
        QTest::newRow("betas in order") << "1.0b1"
                                        << "1.0b2" << -1;
        // Extra letters make a version older, while an extra number, as in 1.0.1 below, makes it
        // newer.
        QTest::newRow("beta before release") << "1.0b2"
                                             << "1.0" << -1;
        QTest::newRow("major wins") << "2"
                                    << "1.9.9" << 1;
        QTest::newRow("longer is newer") << "1.0.1"
                                         << "1.0" << 1;
        QTest::newRow("leading zeros") << "1.010"
                                       << "1.10" << 0;
        // The 21-digit runs do not fit in 64 bits and differ only in the last digit, so converting
        // them to a built-in number would overflow or lose the difference.
        QTest::newRow("long digit runs") << "1.123456789012345678901"
                                         << "1.123456789012345678900" << 1;
        QTest::newRow("separators") << "1-2_3+4 5"
                                    << "1.2.3.4.5" << 0;
        QTest::newRow("rc after beta") << "2.0rc1"
                                       << "2.0b9" << 1;
    }

    void versionsCompare() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(compareVersions(a, b), order);
        // Swapping the arguments must flip the sign exactly, so each row tests both directions and
        // results are limited to -1, 0 and 1.
        QCOMPARE(compareVersions(b, a), -order);
    }

    void readsAGoodFeed() {
        const QByteArray items =
            "<item><title>Tolvane 2.0</title><pubDate>Tue, 15 Dec 2026 10:00:00 +0000</pubDate>"
            "<tu:build>200</tu:build><tu:displayVersion>2.0</tu:displayVersion><tu:critical/>"
            "<tu:notesLink>https://tolvane.org/notes/2.0</tu:notesLink>"
            "<tu:fullNotesLink>https://tolvane.org/notes</tu:fullNotesLink>"
            "<description format=\"html\"><![CDATA[<p>New &amp; better</p>]]></description>"
            "<enclosure url=\"https://tolvane.org/Tolvane-2.0.AppImage\" length=\"1234\" "
            "type=\"application/octet-stream\" tu:signature=\"" +
            signature64 +
            "\"/></item>"
            "<item><title>Tolvane 2.1</title><tu:build>210</tu:build><tu:informationOnly/>"
            "<link>https://tolvane.org/download</link><description>Plain</description></item>";
        const auto parsed = parseFeed(feed(items));
        QVERIFY2(parsed.ok, qPrintable(parsed.error));
        // Items are expected in document order, with build 200 ahead of the newer 210.
        QCOMPARE(parsed.items.size(), 2u);
        const AppcastItem& first = parsed.items[0];
        QCOMPARE(first.build, QStringLiteral("200"));
        QCOMPARE(first.displayVersion, QStringLiteral("2.0"));
        QVERIFY(first.critical);
        QVERIFY(!first.informationOnly);
        // The description sits in a CDATA section, so &amp; stays as written instead of becoming a
        // single ampersand.
        QCOMPARE(first.itemDescription, std::optional<QString>(QStringLiteral("<p>New &amp; better</p>")));
        QCOMPARE(first.descriptionFormat, std::optional<QString>(QStringLiteral("html")));
        QCOMPARE(first.releaseNotesURL,
                 std::optional<QUrl>(QUrl(QStringLiteral("https://tolvane.org/notes/2.0"))));
        QCOMPARE(first.fullReleaseNotesURL,
                 std::optional<QUrl>(QUrl(QStringLiteral("https://tolvane.org/notes"))));
        QCOMPARE(first.enclosure->length, 1234u);
        QCOMPARE(first.enclosure->signature, QByteArray(64, 'x'));
        QCOMPARE(first.date, QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC));
        const AppcastItem& second = parsed.items[1];
        QCOMPARE(second.displayVersion, QStringLiteral("210"));  // the build when none is given
        // This item has no enclosure and is still kept, because it is marked as information only.
        QVERIFY(second.informationOnly);
        QCOMPARE(second.infoURL, std::optional<QUrl>(QUrl(QStringLiteral("https://tolvane.org/download"))));
        QVERIFY(!second.descriptionFormat);
    }

    void unusableItemsAreSkipped_data() {
        QTest::addColumn<QByteArray>("item");
        QTest::newRow("no build") << QByteArray(
            "<item><enclosure url=\"https://a/b\" length=\"1\" tu:signature=\"" + signature64 +
            "\"/></item>");
        QTest::newRow("no enclosure") << QByteArray("<item><tu:build>2</tu:build></item>");
        QTest::newRow("no signature")
            << QByteArray("<item><tu:build>2</tu:build><enclosure url=\"https://a/b\" length=\"1\"/></item>");
        // 63 bytes is valid Base64 but one byte short, so the decoded length is what gets the item
        // dropped.
        QTest::newRow("short signature") << QByteArray(
            "<item><tu:build>2</tu:build><enclosure url=\"https://a/b\" "
            "length=\"1\" tu:signature=\"" +
            QByteArray(63, 'x').toBase64() + "\"/></item>");
        QTest::newRow("no length") << QByteArray(
            "<item><tu:build>2</tu:build><enclosure url=\"https://a/b\" "
            "tu:signature=\"" +
            signature64 + "\"/></item>");
        // The element name matches but lacks the tu namespace, so it does not count as a build.
        QTest::newRow("build of another namespace") << QByteArray(
            "<item><build>2</build><enclosure url=\"https://a/b\" length=\"1\" tu:signature=\"" +
            signature64 + "\"/></item>");
    }

    void unusableItemsAreSkipped() {
        QFETCH(QByteArray, item);
        // A usable item follows the bad one. Finding just build 1 shows both that the bad item was
        // dropped and that parsing went on past it.
        const auto parsed =
            parseFeed(feed(item + "<item><tu:build>1</tu:build><tu:informationOnly/></item>"));
        QVERIFY2(parsed.ok, qPrintable(parsed.error));
        QCOMPARE(parsed.items.size(), 1u);
        QCOMPARE(parsed.items[0].build, QStringLiteral("1"));
    }

    void refusedDocuments_data() {
        QTest::addColumn<QByteArray>("document");
        // The entity is never used; the document type declaration alone is enough for refusal.
        QTest::newRow("document type") << feed("", "<!DOCTYPE rss [<!ENTITY x \"y\">]>\n");
        QTest::newRow("external entity")
            << feed("<item><title>&ext;</title></item>",
                    "<!DOCTYPE rss [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>\n");
        QTest::newRow("undeclared entity") << feed("<item><title>&ext;</title><tu:build>1</tu:build></item>");
        // The description text alone fills the cap, so the surrounding markup pushes the document
        // over it.
        QTest::newRow("oversized") << feed("<item><description>" + QByteArray(maxFeedBytes, 'a') +
                                           "</description></item>");
        QTest::newRow("not xml") << QByteArray("{\"items\": []}");
        QTest::newRow("not a feed") << QByteArray("<html><body>Not found</body></html>");
        QTest::newRow("empty") << QByteArray();
        // The item is still open when feed() closes the channel, so the tags do not match.
        QTest::newRow("broken") << feed("<item><tu:build>1</tu:build>");
    }

    void refusedDocuments() {
        QFETCH(QByteArray, document);
        const auto parsed = parseFeed(document);
        QVERIFY(!parsed.ok);
        QVERIFY(!parsed.error.isEmpty());
        // A refusal must not hand back items read before the error was met.
        QVERIFY(parsed.items.empty());
    }

    void aDocumentAtTheCapIsRead() {
        QByteArray document = feed("<item><tu:build>1</tu:build><tu:informationOnly/></item>");
        // The 7 is the comment's own markup, 4 characters to open and 3 to close. With a cap of
        // 1000 and a document of 300, 693 letters of padding give 300 + 693 + 7 = 1000.
        const QByteArray padding = "<!--" + QByteArray(maxFeedBytes - document.size() - 7, 'p') + "-->";
        document = document.insert(document.indexOf("<rss"), padding);
        QCOMPARE(document.size(), maxFeedBytes);
        // The cap is inclusive: exactly maxFeedBytes is read, while the oversized row above is
        // refused.
        QVERIFY(parseFeed(document).ok);
    }
};

QTEST_MAIN(UpdateFeedTest)
#include "UpdateFeed_test.moc"
