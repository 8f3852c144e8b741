/*
 * Checks the decisions behind the banner without any window: which buttons, route, window and
 * position are chosen, how release notes become plain text, and how the banner's texts and
 * language are picked. Notes, entities and language codes run from tables of rows, each read by
 * the test of the same name; the other tests call the functions directly. Many rows sit at an edge
 * of a rule, so changing their expectation changes what users read.
 */
#include <QtTest>

#include "updatebanner/BannerTexts.h"
#include "updatebanner/UpdateBannerLogic.h"

using namespace updatebanner;
namespace Logic = updatebanner::UpdateBannerLogic;
using A = UpdateBannerAction;

// QTest data columns carry their values as meta-types, and notesText_data() has columns of
// std::optional<QString>. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<updatebanner::UpdateBannerAction>)
Q_DECLARE_METATYPE(std::optional<QString>)

class UpdateBannerLogicTest : public QObject {
    Q_OBJECT

private slots:
    // The order of the buttons counts, as whole lists are compared. Notes add whatsNew in front,
    // and the installing stage drops skip.
    void actionsFollowStageAndNotes() {
        using S = UpdateBannerStage;
        QCOMPARE(Logic::actions(S::notDownloaded, true),
                 (std::vector<A>{A::whatsNew, A::skip, A::later, A::install}));
        QCOMPARE(Logic::actions(S::downloaded, false), (std::vector<A>{A::skip, A::later, A::install}));
        QCOMPARE(Logic::actions(S::installing, true), (std::vector<A>{A::whatsNew, A::later, A::install}));
        QCOMPARE(Logic::actions(S::installing, false), (std::vector<A>{A::later, A::install}));
    }

    void badgeRulesLeaveForeignBadgesAlone() {
        const QString one = QStringLiteral("1");
        QCOMPARE(Logic::badgeLabel(std::nullopt, one), std::optional<QString>(one));
        QCOMPARE(Logic::badgeLabel(QString(), one), std::optional<QString>(one));
        QCOMPARE(Logic::badgeLabel(QStringLiteral("1"), one), std::optional<QString>(one));
        // A label other than the banner's own belongs to something else; the empty result means
        // that no label is to be set.
        QCOMPARE(Logic::badgeLabel(QStringLiteral("3"), one), std::optional<QString>());
        QVERIFY(Logic::shouldClearBadge(QStringLiteral("1"), one, true));
        // A matching label is not enough to clear the badge; the flag must be true as well.
        QVERIFY(!Logic::shouldClearBadge(QStringLiteral("1"), one, false));
        QVERIFY(!Logic::shouldClearBadge(QStringLiteral("2"), one, true));
        QVERIFY(!Logic::shouldClearBadge(std::nullopt, one, true));
    }

    // Only the first call expects the banner. Each call after it flips one argument, from the
    // first to the fifth, and any one of them is enough for the standard route.
    void routeSendsOnlyOrdinaryBackgroundOffersToTheBar() {
        QCOMPARE(Logic::route(false, false, false, true, true), UpdateBannerRoute::banner);
        QCOMPARE(Logic::route(true, false, false, true, true), UpdateBannerRoute::standard);
        QCOMPARE(Logic::route(false, true, false, true, true), UpdateBannerRoute::standard);
        QCOMPARE(Logic::route(false, false, true, true, true), UpdateBannerRoute::standard);
        QCOMPARE(Logic::route(false, false, false, false, true), UpdateBannerRoute::standard);
        QCOMPARE(Logic::route(false, false, false, true, false), UpdateBannerRoute::standard);
    }

    void eligibilityNeedsANormalLargeEnoughWindow() {
        // The smallest window that passes, at 360 by 160. The values are given by position, so
        // they have to follow the order of the struct's members.
        UpdateWindowCandidate good{1,     true,  false, false, false, true, true,
                                   false, false, false, true,  360,   160};
        QVERIFY(Logic::isEligible(good));
        auto narrow = good;
        narrow.width = 359;
        QVERIFY(!Logic::isEligible(narrow));
        auto low = good;
        low.height = 159;
        QVERIFY(!Logic::isEligible(low));
        for (auto flip : {&UpdateWindowCandidate::isMiniaturized, &UpdateWindowCandidate::isSheet,
                          &UpdateWindowCandidate::isPanel, &UpdateWindowCandidate::isUpdaterWindow}) {
            auto c = good;
            c.*flip = true;
            QVERIFY(!Logic::isEligible(c));
        }
        for (auto flip : {&UpdateWindowCandidate::isVisible, &UpdateWindowCandidate::isNormalLevel}) {
            auto c = good;
            c.*flip = false;
            QVERIFY(!Logic::isEligible(c));
        }
        // A window that cannot become main is refused, unless it already is main.
        auto cannotBeMain = good;
        cannotBeMain.canBecomeMain = false;
        QVERIFY(!Logic::isEligible(cannotBeMain));
        cannotBeMain.isMain = true;
        QVERIFY(Logic::isEligible(cannotBeMain));
        auto untitled = good;
        untitled.hasTitleBar = false;
        QVERIFY(Logic::isEligible(untitled));
    }

    void pickPrefersKeyThenMainThenFrontmost() {
        UpdateWindowCandidate base{0,     true,  false, false, false, true, true,
                                   false, false, false, true,  800,   600};
        auto front = base, back = base, panel = base;
        front.id = 1;
        back.id = 2;
        panel.id = 3;
        panel.isPanel = true;
        panel.isKey = true;
        // With no key or main window the first in the list wins, so the list has to run from front
        // to back.
        QCOMPARE(Logic::pick({front, back}), std::optional<int>(1));
        back.isMain = true;
        QCOMPARE(Logic::pick({front, back}), std::optional<int>(2));
        // The panel is key but not eligible, so it is passed over and the main window wins.
        QCOMPARE(Logic::pick({panel, front, back}), std::optional<int>(2));
        front.isKey = true;
        QCOMPARE(Logic::pick({panel, back, front}), std::optional<int>(1));
        QCOMPARE(Logic::pick({panel}), std::optional<int>());
    }

    void centringRoundsHalvesAwayFromZero() {
        // x is 100 + (801 - 400) / 2 = 300.5, rounded to 301; y is 100 + (601 - 300) / 2 = 250.5,
        // rounded to 251.
        QCOMPARE(Logic::centredOrigin(QRectF(100, 100, 801, 601), QSizeF(400, 300)), QPointF(301, 251));
        // Both are -100 + (1 - 2) / 2 = -100.5 and go to -101; rounding halves upwards would give
        // -100.
        QCOMPARE(Logic::centredOrigin(QRectF(-100, -100, 1, 1), QSizeF(2, 2)), QPointF(-101, -101));
        QCOMPARE(Logic::placement(true), UpdateBannerPlacement::titlebarAccessory);
        QCOMPARE(Logic::placement(false), UpdateBannerPlacement::overlay);
    }

    void notesText_data() {
        QTest::addColumn<std::optional<QString>>("description");
        QTest::addColumn<std::optional<QString>>("format");
        QTest::addColumn<QString>("text");
        const auto s = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
        QTest::newRow("plain trimmed")
            << s("  Fixed a crash.  ") << s("plain-text") << QStringLiteral("Fixed a crash.");
        // Markup is stripped only when the format is HTML or absent; a markdown description is
        // merely trimmed.
        QTest::newRow("plain keeps markup") << s("<b>x</b>\n") << s("markdown") << QStringLiteral("<b>x</b>");
        QTest::newRow("empty") << s("") << s("html") << QString();
        QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>() << QString();
        QTest::newRow("paragraph and list")
            << s("<p>Hello&nbsp;&nbsp;world</p><ul><li>One</li><li>Two</li></ul>") << std::optional<QString>()
            << QStringLiteral("Hello world\n\u2022 One\n\u2022 Two");
        QTest::newRow("HTML in capitals") << s("<h2>New</h2>Line one<br/>Line two") << s("HTML")
                                          << QStringLiteral("New\nLine one\nLine two");
        QTest::newRow("script") << s("<script>alert(1)</script>Text") << s("html") << QStringLiteral("Text");
        QTest::newRow("style across lines")
            << s("<STYLE>\nb{}\n</style>Kept") << s("html") << QStringLiteral("Kept");
        QTest::newRow("cdata") << s("<![CDATA[<b>Bold</b>]]>") << s("html") << QStringLiteral("Bold");
        // Everything from the opening bracket to the closing one is taken for a tag. The two
        // spaces left around it collapse to one.
        QTest::newRow("lone angle brackets") << s("a < b and c > d") << s("html") << QStringLiteral("a d");
        QTest::newRow("only tags") << s("<p> </p>\t<div></div>") << s("html") << QString();
        QTest::newRow("tabs and no-break spaces") << s("a\t\u00A0 b") << s("html") << QStringLiteral("a b");
        // Lines are trimmed and empty ones dropped, whether they end in CRLF or, as in the next
        // row, in a lone CR.
        QTest::newRow("CRLF lines") << s("One\r\n\r\n  Two  \r\n") << s("html") << QStringLiteral("One\nTwo");
        QTest::newRow("CR lines") << s("One\r\r  Two  \rThree") << s("html")
                                  << QStringLiteral("One\nTwo\nThree");
        QTest::newRow("CR after a tag") << s("<li>One</li>\r<li>Two</li>\r") << std::optional<QString>()
                                        << QStringLiteral("\u2022 One\n\u2022 Two");
        // QString::trimmed() would remove the vertical tab as white space; here it has to stay.
        QTest::newRow("vertical tab is not trimmed") << s("x\v") << s("html") << QStringLiteral("x\v");
    }

    void notesText() {
        QFETCH(std::optional<QString>, description);
        QFETCH(std::optional<QString>, format);
        QFETCH(QString, text);
        QCOMPARE(Logic::notesText(description, format), text);
    }

    void decodeEntities_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("numeric") << "&#x41;&#65;"
                                 << "AA";
        QTest::newRow("capital X stays") << "&#X41;"
                                         << "&#X41;";
        // What cannot be decoded is left as written. 0xD800 is half of a surrogate pair and no
        // character by itself; 99999999999 in the next row lies beyond the last code point,
        // 0x10FFFF.
        QTest::newRow("surrogate stays") << "&#xD800;"
                                         << "&#xD800;";
        QTest::newRow("too large stays") << "&#99999999999;"
                                         << "&#99999999999;";
        QTest::newRow("letter in decimal stays") << "&#65A;"
                                                 << "&#65A;";
        // Decoded text is not decoded again: number 38 gives an ampersand, and the letters behind
        // it stay as they are. The next row asks the same of a named ampersand.
        QTest::newRow("amp made by a number") << "&#38;lt;"
                                              << "&lt;";
        QTest::newRow("amp last") << "&amp;lt; &amp;#65;"
                                  << "&lt; &#65;";
        QTest::newRow("named")
            << "&quot;&apos;&#39;&lt;&gt;&nbsp;&ndash;&mdash;&hellip;&rsquo;&lsquo;&rdquo;&ldquo;"
            << QString::fromUtf8("\"''<> \u2013\u2014\u2026\u2019\u2018\u201D\u201C");
        QTest::newRow("astral") << "&#x1F600;" << QString::fromUtf8("\U0001F600");
        QTest::newRow("named is case-sensitive") << "&LT;"
                                                 << "&LT;";
    }

    void decodeEntities() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(Logic::decodeEntities(input), output);
    }

    void textsHaveSpanishAndFillPlaceholdersOnce() {
        for (const QString& key : BannerTexts::keys()) {
            // The key is the English text itself, so a result equal to it means that the Spanish
            // one is missing. Placeholder counts must agree too, or an argument would have no
            // place to go.
            const QString spanish = BannerTexts::textIn(QStringLiteral("es"), key.toUtf8().constData());
            QVERIFY2(spanish != key, qPrintable(key));
            QCOMPARE(spanish.count(QStringLiteral("%@")), key.count(QStringLiteral("%@")));
        }
        // The first argument holds a placeholder of its own. That one must stay in the text, with
        // 2 going to the second placeholder of the key.
        QCOMPARE(BannerTexts::textIn(QStringLiteral("en"), "%@ %@ is available",
                                     {QStringLiteral("A%@"), QStringLiteral("2")}),
                 QStringLiteral("A%@ 2 is available"));
        QCOMPARE(BannerTexts::textIn(QStringLiteral("es"), "Version %@", {QStringLiteral("2.0")}),
                 QStringLiteral("Versión 2.0"));
        QCOMPARE(BannerTexts::textIn(QStringLiteral("es"), "Not a known key"),
                 QStringLiteral("Not a known key"));
        // This program ships English only, so the package speaks English.
        QCOMPARE(BannerTexts::packageLanguage(), QStringLiteral("en"));
    }

    void packageLanguageRule() {
        const QStringList none;
        QCOMPARE(BannerTexts::pickPackageLanguage({"Base", "en"}, {"en"}, {"es-ES"}, false),
                 QStringLiteral("en"));
        // Only the language part is compared, so es_MX matches es.
        QCOMPARE(BannerTexts::pickPackageLanguage({"en", "es"}, {"es_MX"}, {"es-MX"}, false),
                 QStringLiteral("es"));
        // fr is in the first two lists, yet the answer is en, and the es further back in the third
        // list is not taken instead.
        QCOMPARE(BannerTexts::pickPackageLanguage({"en", "fr"}, {"fr"}, {"fr", "es"}, false),
                 QStringLiteral("en"));
        // With the second list empty and only Base in the first, the third is searched in order:
        // de-DE is passed over and es-ES gives es.
        QCOMPARE(BannerTexts::pickPackageLanguage({"Base"}, none, {"de-DE", "es-ES"}, false),
                 QStringLiteral("es"));
        QCOMPARE(BannerTexts::pickPackageLanguage(none, none, {"de"}, false), QStringLiteral("en"));
        // With the last argument true the answer is en, even though es is asked for.
        QCOMPARE(BannerTexts::pickPackageLanguage(none, none, {"es"}, true), QStringLiteral("en"));
    }

    // The banner reads locale identifiers as the app list does.
    void languageCodes_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("code");
        QTest::newRow("region") << "pt-BR"
                                << "pt";
        QTest::newRow("POSIX region") << "en_GB"
                                      << "en";
        QTest::newRow("script modifier") << "sr@latin"
                                         << "sr";
        QTest::newRow("codeset") << "de_DE.UTF-8"
                                 << "de";
        QTest::newRow("capitals") << "ES-mx"
                                  << "es";
        // With no letters to take as a language, the identifier comes back unchanged.
        QTest::newRow("no language") << "419"
                                     << "419";
    }

    void languageCodes() {
        QFETCH(QString, identifier);
        QFETCH(QString, code);
        QCOMPARE(BannerTexts::languageCode(identifier), code);
    }
};

QTEST_MAIN(UpdateBannerLogicTest)
#include "UpdateBannerLogic_test.moc"
