/*
 * Feeds hand-built byte arrays through MoreAppsValidator::decode and checks whether a feed or a
 * particular error comes back, then checks the text, link and tint rules on their own. Slots
 * ending in _data fill a table, and Qt Test runs the slot of the same name once per row. The
 * helpers errorOf and accepted reduce the decoded variant to a value that a row can be compared
 * with. Together the rows fix an order of checks: size, then JSON shape, then schema, then
 * entries, where the first fault ends the decoding.
 */
#include <QTest>

#include "FeedFixtures.h"
#include "applist/MoreAppsValidator.h"

using namespace tolvane::moreapps;
using applisttest::appObject;
using applisttest::feedBytes;
using applisttest::feedOf;

// QFETCH and addColumn pass values through Qt's meta-type system, so the error type must be
// declared to it before it can be a table column.
Q_DECLARE_METATYPE(MoreAppsError)

namespace {

// Gives the error that decode reports. A feed that was accepted becomes an error with the text
// "<accepted>", which no row expects, so a wrongly accepted feed shows up as a readable mismatch.
MoreAppsError errorOf(const QByteArray& bytes, int maxApps = 200) {
    const MoreAppsDecoded decoded = MoreAppsValidator::decode(bytes, maxApps);
    if (const auto* error = std::get_if<MoreAppsError>(&decoded)) return *error;
    return MoreAppsError::invalid(QStringLiteral("<accepted>"));
}

bool accepted(const QByteArray& bytes, int maxApps = 200) {
    return std::holds_alternative<MoreAppsFeed>(MoreAppsValidator::decode(bytes, maxApps));
}

// A one-entry feed whose entry "e" has `key` set to `value` (an undefined value removes it).
QByteArray withField(const QString& key, const QJsonValue& value) {
    QJsonObject app = appObject(QStringLiteral("e"));
    if (value.isUndefined())
        app.remove(key);
    else
        app.insert(key, value);
    return feedBytes({app});
}

// QString's fill constructor repeats a single QChar. A base letter plus a combining accent is two,
// so such a unit has to be appended as a string.
QString repeated(const QString& unit, int count) {
    QString text;
    for (int i = 0; i < count; ++i) text += unit;
    return text;
}

}  // namespace

class MoreAppsValidatorTest : public QObject {
    Q_OBJECT

private slots:
    void sizeLimitIsCheckedFirst() {
        QByteArray exact = feedOf(1);
        // Whitespace after a JSON document is legal, so padding with spaces changes the size and
        // nothing else. The one-entry feed must be smaller than the limit for the count to be
        // positive.
        exact.append(QByteArray(MoreAppsValidator::maxFeedBytes - exact.size(), ' '));
        QCOMPARE(exact.size(), 262144);
        QVERIFY(accepted(exact));
        // At 262145 bytes this is still well-formed JSON, so size is the only reason left to
        // refuse it.
        QCOMPARE(errorOf(exact + ' '), MoreAppsError::tooLarge());
        // These bytes are not JSON either. Getting tooLarge instead of notJSON shows that the size
        // is checked before parsing.
        QCOMPARE(errorOf(QByteArray(300000, 'x')), MoreAppsError::tooLarge());
    }

    void documentErrors_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("maxApps");
        QTest::addColumn<MoreAppsError>("error");
        // The entry has two faults, its id and its tint. In the schema 2 row neither may be
        // reported, because the schema is judged before any entry is looked at.
        QJsonObject broken = appObject(QStringLiteral("Bad_ID"));
        broken.insert(QStringLiteral("tint"), QStringLiteral("grey"));
        QTest::newRow("empty") << QByteArray() << 200 << MoreAppsError::notJSON();
        QTest::newRow("not JSON") << QByteArray("<html>") << 200 << MoreAppsError::notJSON();
        // A schema of the wrong JSON type counts as an unreadable document, not as an unsupported
        // schema number.
        QTest::newRow("schema a string")
            << QByteArray(R"({"schema":"1","apps":[]})") << 200 << MoreAppsError::notJSON();
        QTest::newRow("schema 2 before broken entries")
            << feedBytes({broken}, 2) << 200 << MoreAppsError::schema(2);
        QTest::newRow("no entries") << feedBytes({}) << 200 << MoreAppsError::count(0);
        // A limit below 1 is raised to 1, so two entries are one too many. The error carries the
        // number of entries found, not the limit.
        QTest::newRow("maxApps 0 means 1") << feedOf(2) << 0 << MoreAppsError::count(2);
        QTest::newRow("maxApps -5 means 1") << feedOf(2) << -5 << MoreAppsError::count(2);
        // A feed over the limit is refused whole; the first 60 entries are not kept.
        QTest::newRow("61 over 60, not cut") << feedOf(61) << 60 << MoreAppsError::count(61);
    }

    void documentErrors() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, maxApps);
        QFETCH(MoreAppsError, error);
        QCOMPARE(errorOf(bytes, maxApps), error);
    }

    // The accepting side of the same limits: they are inclusive, and with 0 or -5 one entry still
    // passes because the effective limit is 1.
    void countLimits() {
        QVERIFY(accepted(feedOf(1), 0));
        QVERIFY(accepted(feedOf(1), -5));
        QVERIFY(accepted(feedOf(60), 60));
        QVERIFY(accepted(feedOf(200), 200));
    }

    // An expected message names the field and the id of the entry, which is "e" for rows made by
    // withField. Pairs of rows such as 40 and 41 characters sit on either side of a limit.
    void entryRules_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");  // empty: accepted
        const QString id61 = QString(61, QLatin1Char('a'));
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // The message quotes only the first 60 characters of an id, so an overlong id cannot make
        // the error text grow with it.
        QTest::newRow("id of 61") << feedBytes({appObject(id61)}) << "id " + id61.left(60);
        QTest::newRow("id of 60") << feedBytes({appObject(id61.left(60))}) << "";
        QTest::newRow("id capital") << feedBytes({appObject("Abc")}) << "id Abc";
        QTest::newRow("id underscore") << feedBytes({appObject("a_b")}) << "id a_b";
        QTest::newRow("id leading hyphen") << feedBytes({appObject("-ab")}) << "id -ab";
        // The expected text ends in a space and is therefore not empty, which keeps this row from
        // being read as "accepted".
        QTest::newRow("id empty") << feedBytes({appObject("")}) << "id ";
        QTest::newRow("duplicate at the third")
            << feedBytes({appObject("x"), appObject("y"), appObject("x")}) << "duplicate id x";
        QTest::newRow("bundleId empty") << withField("bundleId", "") << "bundleId of e";
        QTest::newRow("bundleId 101") << withField("bundleId", QString(101, 'b')) << "bundleId of e";
        QTest::newRow("bundleId 100") << withField("bundleId", QString(100, 'b')) << "";
        QTest::newRow("bundleId underscore") << withField("bundleId", "org.a_b") << "bundleId of e";
        QTest::newRow("bundleId dotted") << withField("bundleId", "Org.Example-App.9") << "";
        QTest::newRow("name 40") << withField("name", QString(40, 'n')) << "";
        QTest::newRow("name 41") << withField("name", QString(41, 'n')) << "name of e";
        // Length counts characters as a reader sees them: 40 accented letters are 80 UTF-16 units,
        // yet they pass the limit that 41 plain letters break.
        QTest::newRow("name 40 combined characters") << withField("name", repeated("e\u0301", 40)) << "";
        // A name needs something other than white space, and the ideographic space U+3000 counts
        // as white space too.
        QTest::newRow("name only spaces") << withField("name", "   ") << "name of e";
        QTest::newRow("name only ideographic space and tab") << withField("name", "\u3000\t") << "name of e";
        QTest::newRow("name with line break") << withField("name", "a\nb") << "name of e";
        QTest::newRow("name with line separator") << withField("name", "a\u2028b") << "name of e";
        QTest::newRow("name with tab inside") << withField("name", "a\tb") << "name of e";
        // The joined family is one visible character, so length is not the reason. The joiner
        // U+200D is an invisible format character and is refused, while the plain emoji below
        // passes.
        QTest::newRow("name with zero-width joiner in emoji") << withField("name", family) << "name of e";
        // The no-break space is allowed in a name, although the link rule refuses it in a URL.
        QTest::newRow("name with no-break space") << withField("name", "Two\u00a0words") << "";
        QTest::newRow("name with private use") << withField("name", "a\ue000") << "name of e";
        QTest::newRow("name with unassigned") << withField("name", "a\u0378") << "name of e";
        QTest::newRow("name with emoji") << withField("name", "Radio \U0001F4FB") << "";
        QTest::newRow("detail 120") << withField("detail", QString(120, 'd')) << "";
        QTest::newRow("detail 121") << withField("detail", QString(121, 'd')) << "detail of e";
        QTest::newRow("symbol dotted") << withField("symbol", "square.grid.2x2.fill") << "";
        QTest::newRow("symbol capital") << withField("symbol", "App.fill") << "symbol of e";
        QTest::newRow("symbol underscore") << withField("symbol", "app_fill") << "symbol of e";
        QTest::newRow("symbol empty") << withField("symbol", "") << "symbol of e";
        QTest::newRow("symbol 61") << withField("symbol", QString(61, 's')) << "symbol of e";
        QTest::newRow("tint grey") << withField("tint", "grey") << "tint of e";
        QTest::newRow("tint capital") << withField("tint", "Red") << "tint of e";
        QTest::newRow("tint blue") << withField("tint", "blue") << "";
        QTest::newRow("url http") << withField("url", "http://maker.example/a") << "url of e";
        // The value is an empty object, so the language key alone is at fault. Keys are judged
        // even when they carry no text.
        QTest::newRow("language EN") << withField("localized", QJsonObject{{"EN", QJsonObject{}}})
                                     << "language of e";
        QTest::newRow("language eng")
            << withField("localized", QJsonObject{{"eng", QJsonObject{}}}) << "language of e";
        // Name and detail are both optional in a translation; an empty one is no fault.
        QTest::newRow("member with nothing")
            << withField("localized", QJsonObject{{"es", QJsonObject{}}}) << "";
        // Translated texts keep the limits of the main ones, and the message puts the language in
        // front of the field.
        QTest::newRow("spanish name 41")
            << withField("localized", QJsonObject{{"es", QJsonObject{{"name", QString(41, 'n')}}}})
            << "es name of e";
        QTest::newRow("spanish name blank")
            << withField("localized", QJsonObject{{"es", QJsonObject{{"name", " "}}}}) << "es name of e";
        QTest::newRow("spanish detail 121")
            << withField("localized", QJsonObject{{"es", QJsonObject{{"detail", QString(121, 'd')}}}})
            << "es detail of e";
        // The first entry has a bad tint and the fifth repeats the id "b". Only the tint may be
        // reported: a search for duplicates over the whole list beforehand would give "duplicate
        // id b" instead.
        QJsonObject badTint = appObject("first");
        badTint.insert("tint", "grey");
        QTest::newRow("only the first fault")
            << feedBytes({badTint, appObject("b"), appObject("c"), appObject("d"), appObject("b")})
            << "tint of first";
    }

    void entryRules() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        if (message.isEmpty())
            QVERIFY(accepted(bytes));
        else
            QCOMPARE(errorOf(bytes), MoreAppsError::invalid(message));
    }

    // A high surrogate without its partner is not a character. The text is three UTF-16 units
    // long, far below the limit of 40, so length plays no part; the same letters without it pass.
    void textRuleRefusesLoneSurrogates() {
        QString text = QStringLiteral("ab");
        text.insert(1, QChar(0xd800));
        QVERIFY(!MoreAppsValidator::feedTextIsValid(text, 40));
        QVERIFY(MoreAppsValidator::feedTextIsValid(QStringLiteral("ab"), 40));
    }

    void links_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        QTest::newRow("maker") << "https://maker.example/apps/one" << true;
        QTest::newRow("maker www") << "https://www.maker.example/one" << true;
        // The host is compared without regard to case, but the scheme is not: "HTTPS" is refused
        // further down.
        QTest::newRow("host in capitals") << "https://MAKER.example/one" << true;
        QTest::newRow("app store") << "https://appstore.example/app/id1" << true;
        QTest::newRow("store") << "https://shop.example/p" << true;
        QTest::newRow("store subdomain") << "https://eu.shop.example/p" << true;
        // This host ends in the letters "shop.example" without a dot before them. A suffix
        // comparison must include the dot, or such foreign hosts would pass.
        QTest::newRow("only the store's letters") << "https://badshop.example/p" << false;
        // Here the dot is present but nothing stands before it, so the suffix comparison alone is
        // not enough.
        QTest::newRow("just the suffix") << "https://.shop.example/p" << false;
        QTest::newRow("other host") << "https://example.org/p" << false;
        // An explicit port is refused even when it is the default one for https.
        QTest::newRow("port") << "https://maker.example:443/one" << false;
        QTest::newRow("query") << "https://maker.example/one?a=b" << false;
        QTest::newRow("fragment") << "https://maker.example/one#top" << false;
        QTest::newRow("user") << "https://me@maker.example/one" << false;
        QTest::newRow("user and password") << "https://me:pw@maker.example/one" << false;
        // The user name is empty, yet the "@" is there. Asking only whether the user name is
        // non-empty would let this through.
        QTest::newRow("empty user") << "https://@maker.example/one" << false;
        QTest::newRow("scheme in capitals") << "HTTPS://maker.example/one" << false;
        QTest::newRow("http") << "http://maker.example/one" << false;
        QTest::newRow("space") << "https://maker.example/one two" << false;
        QTest::newRow("no-break space") << "https://maker.example/one\u00a0two" << false;
        QTest::newRow("control") << "https://maker.example/one\u0001" << false;
        QTest::newRow("no host") << "https:///one" << false;
        QTest::newRow("not a link") << "maker.example/one" << false;
        // A link must be ASCII as written; the percent-escaped form of the same path is accepted
        // below.
        QTest::newRow("non-ASCII path") << "https://maker.example/caf\u00e9" << false;
        QTest::newRow("non-ASCII host") << "https://m\u00e4ker.example/one" << false;
        QTest::newRow("escaped non-ASCII path") << "https://maker.example/caf%C3%A9" << true;
        QTest::newRow("bracket in the path") << "https://maker.example/one[2]" << false;
        QTest::newRow("curly brace") << "https://maker.example/{one}" << false;
        QTest::newRow("200 characters") << "https://maker.example/" + QString(178, 'p') << true;
        QTest::newRow("201 characters") << "https://maker.example/" + QString(179, 'p') << false;
    }

    void links() {
        QFETCH(QString, url);
        QFETCH(bool, valid);
        QCOMPARE(MoreAppsValidator::feedURLIsValid(url), valid);
    }

    void tintNamesAreTheThirteen() {
        QCOMPARE(MoreAppsValidator::tintNames().size(), 13);
        QVERIFY(MoreAppsValidator::tintNames().contains(QStringLiteral("gray")));
        QVERIFY(!MoreAppsValidator::tintNames().contains(QStringLiteral("grey")));
    }
};

// The guiless main creates only a QCoreApplication, so no display is needed. The class with
// Q_OBJECT is defined in this source file, which is why the moc output is included after it.
QTEST_GUILESS_MAIN(MoreAppsValidatorTest)
#include "MoreAppsValidator_test.moc"
