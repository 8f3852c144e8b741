/*
 * Pins down how feed JSON becomes entries and what an entry then answers about its texts and its
 * link. Decoding is tested from raw bytes, since the cases turn on exact JSON types; the later
 * tests build entries directly and never touch the decoder. Slots ending in _data fill a table,
 * and Qt Test runs the slot of the same name once for each row.
 */
#include <QTest>

#include "FeedFixtures.h"
#include "applist/MoreAppsFeed.h"

using namespace tolvane::moreapps;
using applisttest::entry;

class MoreAppsFeedTest : public QObject {
    Q_OBJECT

private slots:
    // Unknown members sit both at the top level and inside the app, so this also shows that extra
    // keys don't stop a feed from decoding.
    void decodesEveryField() {
        const QByteArray json =
            R"({"schema":1,"extra":true,"apps":[{"id":"a","name":"A","detail":"D",)"
            R"("symbol":"globe","tint":"red","url":"https://maker.example/a","bundleId":"org.a",)"
            R"("unknown":[1],"localized":{"es":{"name":"Ae","detail":null},"fr":{}}}]})";
        const auto feed = MoreAppsFeed::fromJSON(json);
        QVERIFY(feed);
        QCOMPARE(feed->schema, 1);
        QCOMPARE(feed->apps.size(), 1);
        const MoreAppsEntry& a = feed->apps.first();
        QCOMPARE(a.bundleId, std::optional<QString>(QStringLiteral("org.a")));
        QVERIFY(a.localized);
        QCOMPARE(a.localized->value(QStringLiteral("es")).name, std::optional<QString>(QStringLiteral("Ae")));
        // A null text inside a language decodes as absent. The check above has already shown that
        // "es" is present, so this isn't just the default value of a missing key.
        QVERIFY(!a.localized->value(QStringLiteral("es")).detail);
        // A language with no texts at all is still kept in the map.
        QVERIFY(a.localized->contains(QStringLiteral("fr")));
    }

    // Optional members may be null, while required ones may be neither null nor missing. A wrong
    // type anywhere rejects the whole feed instead of dropping the one app.
    void strictTypes_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        // The members that stay the same, without braces or a name, so that each row can put its
        // own name in front and its own extra member behind.
        const QByteArray app =
            R"("id":"a","detail":"D","symbol":"s","tint":"red","url":"https://maker.example/a")";
        QTest::newRow("bundleId null is absent")
            << (R"({"schema":1,"apps":[{"name":"A",)" + app + R"(,"bundleId":null}]})") << true;
        QTest::newRow("localized null is absent")
            << (R"({"schema":1,"apps":[{"name":"A",)" + app + R"(,"localized":null}]})") << true;
        QTest::newRow("name null") << (R"({"schema":1,"apps":[{"name":null,)" + app + "}]}") << false;
        QTest::newRow("name missing") << (R"({"schema":1,"apps":[{)" + app + "}]}") << false;
        QTest::newRow("name a number") << (R"({"schema":1,"apps":[{"name":5,)" + app + "}]}") << false;
        QTest::newRow("bundleId a number")
            << (R"({"schema":1,"apps":[{"name":"A",)" + app + R"(,"bundleId":7}]})") << false;
        // Null is accepted for the whole localized map but not for a language inside it.
        QTest::newRow("localized member null")
            << (R"({"schema":1,"apps":[{"name":"A",)" + app + R"(,"localized":{"es":null}}]})") << false;
        QTest::newRow("localized an array")
            << (R"({"schema":1,"apps":[{"name":"A",)" + app + R"(,"localized":[]}]})") << false;
        QTest::newRow("localized name a number")
            << (R"({"schema":1,"apps":[{"name":"A",)" + app + R"(,"localized":{"es":{"name":1}}}]})")
            << false;
        QTest::newRow("schema a string") << QByteArray(R"({"schema":"1","apps":[]})") << false;
        QTest::newRow("schema fractional") << QByteArray(R"({"schema":1.5,"apps":[]})") << false;
        // This is 2 to the power of 32, which would wrap to 0 if it were cut down to a 32-bit int.
        QTest::newRow("schema too big for int") << QByteArray(R"({"schema":4294967296,"apps":[]})") << false;
        QTest::newRow("schema missing") << QByteArray(R"({"apps":[]})") << false;
        QTest::newRow("apps missing") << QByteArray(R"({"schema":1})") << false;
        QTest::newRow("apps an object") << QByteArray(R"({"schema":1,"apps":{}})") << false;
        QTest::newRow("keys are case-sensitive") << QByteArray(R"({"Schema":1,"apps":[]})") << false;
        QTest::newRow("top level an array") << QByteArray("[]") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // The byte 0xff can't occur in UTF-8. It sits in a member the decoder has no use for, and
        // the feed is still refused.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"schema\":1,\"apps\":[],\"x\":\"\xff\"}") << false;
        // Schema 2 decodes as well: fromJSON reports the number and leaves it to the caller to
        // accept or refuse it.
        QTest::newRow("an empty apps array decodes") << QByteArray(R"({"schema":2,"apps":[]})") << true;
    }

    void strictTypes() {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QCOMPARE(MoreAppsFeed::fromJSON(json).has_value(), decodes);
    }

    // The lookup falls back to the entry's own text at three levels: no map, no such language, and
    // a language that lacks just this text.
    void localizedTexts() {
        MoreAppsEntry e = entry(QStringLiteral("a"), QStringLiteral("https://maker.example/a"));
        QCOMPARE(e.localizedName(QStringLiteral("es")), e.name);  // no map

        e.localized = QMap<QString, MoreAppsEntry::Localized>{};
        QCOMPARE(e.localizedName(QStringLiteral("es")), e.name);
        QCOMPARE(e.localizedDetail(QStringLiteral("es")), e.detail);

        // Only the detail is translated, so the Spanish name still comes from the entry: the two
        // texts fall back independently.
        e.localized->insert(QStringLiteral("es"), {std::nullopt, QStringLiteral("Detalle")});
        QCOMPARE(e.localizedName(QStringLiteral("es")), e.name);
        QCOMPARE(e.localizedDetail(QStringLiteral("es")), QStringLiteral("Detalle"));
        QCOMPARE(e.localizedDetail(QStringLiteral("en")), e.detail);
        // No case folding and no fallback from a regional code.
        QCOMPARE(e.localizedDetail(QStringLiteral("ES")), e.detail);
        QCOMPARE(e.localizedDetail(QStringLiteral("es-MX")), e.detail);
    }

    // The kind depends on the host alone. A link can be neither kind, but no row is both.
    void linkKinds_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("appStore");
        QTest::addColumn<bool>("makerSite");
        QTest::newRow("maker") << "https://maker.example/a" << false << true;
        // Hosts compare without regard to case, and the www form counts as the maker's site.
        QTest::newRow("maker www in capitals") << "https://WWW.MAKER.EXAMPLE/a" << false << true;
        QTest::newRow("app store") << "https://appstore.example/app/x" << true << false;
        QTest::newRow("store") << "https://shop.example/a" << false << false;
        // With a single slash there is no authority part, so "a" is path and the host is empty.
        QTest::newRow("no host") << "https:/a" << false << false;
        QTest::newRow("does not parse") << "https://exa mple.com:x/" << false << false;
    }

    void linkKinds() {
        QFETCH(QString, url);
        QFETCH(bool, appStore);
        QFETCH(bool, makerSite);
        const MoreAppsEntry e = entry(QStringLiteral("a"), url);
        QCOMPARE(e.isAppStoreLink(), appStore);
        QCOMPARE(e.isMakerSiteLink(), makerSite);
    }

    // Only maker links are tagged, and only with a valid tag: 1 to 60 characters, with capitals,
    // underscores and a leading hyphen refused. A bad tag isn't an error; the link then comes back
    // as it was written.
    void linkWithSource_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        const QString utm = QStringLiteral("?utm_source=%1&utm_medium=mac-app&utm_campaign=more-apps");
        // 59 letters and a digit make exactly 60 characters, the longest tag accepted. The "61
        // characters" row adds one more and gets the link back untagged.
        const QString tag60 = QString(59, QLatin1Char('a')) + QLatin1Char('9');
        QTest::newRow("maker gets the tag") << "https://maker.example/a"
                                            << "tolvane"
                                            << "https://maker.example/a" + utm.arg("tolvane");
        QTest::newRow("60 characters used")
            << "https://maker.example/a" << tag60 << "https://maker.example/a" + utm.arg(tag60);
        // The old query is dropped, not extended: ref=x is gone from the result.
        QTest::newRow("query replaced") << "https://maker.example/a?ref=x"
                                        << "t"
                                        << "https://maker.example/a" + utm.arg("t");
        QTest::newRow("empty tag") << "https://maker.example/a"
                                   << ""
                                   << "https://maker.example/a";
        QTest::newRow("leading hyphen") << "https://maker.example/a"
                                        << "-x"
                                        << "https://maker.example/a";
        QTest::newRow("61 characters") << "https://maker.example/a" << tag60 + "b"
                                       << "https://maker.example/a";
        QTest::newRow("underscore") << "https://maker.example/a"
                                    << "a_b"
                                    << "https://maker.example/a";
        QTest::newRow("capital") << "https://maker.example/a"
                                 << "Tolvane"
                                 << "https://maker.example/a";
        QTest::newRow("app store unchanged") << "https://appstore.example/app/x"
                                             << "tolvane"
                                             << "https://appstore.example/app/x";
        QTest::newRow("store unchanged") << "https://shop.example/a"
                                         << "tolvane"
                                         << "https://shop.example/a";
        // Every other link comes back byte for byte, however a URL parser would write it.
        QTest::newRow("other host as written") << "https://Shop.Example/A%7e/b%2f?x=1#top"
                                               << "tolvane"
                                               << "https://Shop.Example/A%7e/b%2f?x=1#top";
        // A round trip through QUrl would lower-case the scheme and could drop the empty port, so
        // this row fails if the link is parsed and written out again.
        QTest::newRow("app store, empty port kept") << "HTTPS://appstore.example:/app/x"
                                                    << "tolvane"
                                                    << "HTTPS://appstore.example:/app/x";
        // The new query goes between path and fragment, and %7e is neither decoded to a tilde nor
        // changed to capitals.
        QTest::newRow("maker keeps its path and fragment as written")
            << "https://maker.example/A%7e?ref=x#top"
            << "t"
            << "https://maker.example/A%7e" + utm.arg("t") + "#top";
    }

    void linkWithSource() {
        QFETCH(QString, url);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        const auto link = entry(QStringLiteral("a"), url).linkWithSource(tag);
        QVERIFY(link);
        QCOMPARE(*link, expected);
    }

    // Absent differs from unchanged: a bad tag leaves the link usable, whereas text that breaks
    // URI syntax gives no link at all. Non-ASCII letters must already be percent-encoded, and a
    // percent sign needs two hex digits after it.
    void linkWithSourceIsAbsentForWhatIsNotAURI_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("space and bad port") << "https://exa mple.com:x/";
        QTest::newRow("non-ASCII path") << "https://maker.example/caf\u00e9";
        QTest::newRow("non-ASCII host") << "https://b\u00fccher.example/a";
        QTest::newRow("bracket in the path") << "https://shop.example/a[1]";
        QTest::newRow("lone percent") << "https://shop.example/100%";
    }

    void linkWithSourceIsAbsentForWhatIsNotAURI() {
        QFETCH(QString, url);
        QVERIFY(!entry(QStringLiteral("a"), url).linkWithSource(QStringLiteral("t")));
        // The same holds with no tag to add, so the syntax check doesn't depend on tagging.
        QVERIFY(!entry(QStringLiteral("a"), url).linkWithSource(QString()));
    }

    // Equality ignores how an accent is encoded but keeps absent apart from empty, and for feeds
    // the order of the apps and the schema number both count.
    void equality() {
        MoreAppsEntry a = entry(QStringLiteral("a"), QStringLiteral("https://maker.example/a"));
        MoreAppsEntry b = a;
        // One name uses the single code point U+00E9, the other a plain e followed by U+0301.
        // QString's own comparison would call them different.
        a.name = QStringLiteral("Caf\u00e9");
        b.name = QStringLiteral("Cafe\u0301");
        QVERIFY(a == b);  // canonically equivalent

        b.localized = QMap<QString, MoreAppsEntry::Localized>{};
        QVERIFY(a != b);  // absent map is not an empty map
        a.localized = QMap<QString, MoreAppsEntry::Localized>{};
        QVERIFY(a == b);
        // The optional now holds a null string, which is still not the same as holding nothing.
        b.bundleId = QString();
        QVERIFY(a != b);

        const MoreAppsEntry c = entry(QStringLiteral("c"), QStringLiteral("https://maker.example/c"));
        const MoreAppsEntry d = entry(QStringLiteral("d"), QStringLiteral("https://maker.example/d"));
        // The extra parentheses keep the commas inside the braces from being read as macro
        // argument separators.
        QVERIFY((MoreAppsFeed{1, {c, d}}) == (MoreAppsFeed{1, {c, d}}));
        QVERIFY((MoreAppsFeed{1, {c, d}}) != (MoreAppsFeed{1, {d, c}}));
        QVERIFY((MoreAppsFeed{1, {c}}) != (MoreAppsFeed{2, {c}}));
    }

    // Lengths are counted in characters as a reader sees them, not in UTF-16 units.
    void graphemes() {
        QCOMPARE(graphemeCount(QString()), 0);
        // A family emoji joined by zero-width joiners is one character; so is e + combining accent.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // The family takes 8 UTF-16 units (three surrogate pairs and two joiners) and the rest 3
        // more, yet the 11 units count as 3 characters: family, accented e, x.
        QCOMPARE(graphemeCount(family + QStringLiteral("e\u0301x")), 3);
        // Two characters here are three units. Cutting after two units would lose the x.
        QCOMPARE(graphemePrefix(QStringLiteral("e\u0301xyz"), 2), QStringLiteral("e\u0301x"));
    }
};

// Nothing here draws, so a core application without a display is enough.
QTEST_GUILESS_MAIN(MoreAppsFeedTest)
#include "MoreAppsFeed_test.moc"
