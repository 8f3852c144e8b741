/*
 * Checks how a package language is chosen and how texts are looked up and filled in for it.
 * Identifiers are first reduced to a language code, then a choice is made between English and
 * Spanish with English as the fallback, and the chosen code selects the text table. The language
 * tests pass their inputs as lists, so most results do not depend on the machine's settings.
 * Tables in the _data slots drive the slots of the same name.
 */
#include <QTest>

#include "FeedFixtures.h"
#include "applist/PackageStrings.h"

using namespace tolvane::moreapps;
namespace S = tolvane::moreapps::PackageStrings;

class PackageStringsTest : public QObject {
    Q_OBJECT

private slots:
    // The code is what stands before the first hyphen or underscore, whatever its length: "ast-ES"
    // gives "ast".
    void languageCode_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("code");
        QTest::newRow("es-ES") << "es-ES"
                               << "es";
        QTest::newRow("en_GB") << "en_GB"
                               << "en";
        QTest::newRow("pt-BR") << "pt-BR"
                               << "pt";
        QTest::newRow("es-419") << "es-419"
                                << "es";
        // Cutting at the underscore drops the region and the encoding together.
        QTest::newRow("POSIX form") << "de_DE.UTF-8"
                                    << "de";
        QTest::newRow("three letters") << "ast-ES"
                                       << "ast";
        // With no separator the identifier comes back unchanged, even though it is a region number
        // and not a language.
        QTest::newRow("no language") << "419"
                                     << "419";
    }

    void languageCode() {
        QFETCH(QString, identifier);
        QFETCH(QString, code);
        QCOMPARE(S::languageCode(identifier), code);
    }

    void pick_data() {
        QTest::addColumn<QStringList>("localizations");
        QTest::addColumn<QStringList>("preferredLocalizations");
        QTest::addColumn<QStringList>("preferredLanguages");
        QTest::addColumn<bool>("bundle");
        QTest::addColumn<QString>("language");
        // In a bundle the localization already chosen for the program decides. The user's Spanish
        // is not consulted, so the package does not mix a second language into an English program.
        QTest::newRow("Base and en, en chosen")
            << QStringList{"Base", "en"} << QStringList{"en"} << QStringList{"es-ES"} << true << "en";
        // German has no table here, so the result is English. The Spanish in second place among
        // the user's languages does not change that.
        QTest::newRow("German only") << QStringList{"de"} << QStringList{"de"}
                                     << QStringList{"de-DE", "es-ES"} << true << "en";
        QTest::newRow("en and es, es-MX user")
            << QStringList{"en", "es"} << QStringList{"es"} << QStringList{"es-MX"} << true << "es";
        // The chosen localization is reduced to its code before it is compared, so "es-419" counts
        // as "es".
        QTest::newRow("es-419 localization")
            << QStringList{"en", "es-419"} << QStringList{"es-419"} << QStringList{"es-419"} << true << "es";
        // A bundle without a preferred localization falls back to English; it does not turn to the
        // user's languages as a command line program does.
        QTest::newRow("bundle with no preferred localization")
            << QStringList{} << QStringList{} << QStringList{"es-ES"} << true << "en";
        // Outside a bundle the user's languages are tried in order: "fr-FR" is passed over,
        // "es-MX" matches as "es", and "en-US" is no longer reached.
        QTest::newRow("command line, first supported")
            << QStringList{} << QStringList{} << QStringList{"fr-FR", "es-MX", "en-US"} << false << "es";
        QTest::newRow("command line, Base only")
            << QStringList{"Base"} << QStringList{"Base"} << QStringList{"en-US", "es"} << false << "en";
        QTest::newRow("command line, none supported")
            << QStringList{} << QStringList{} << QStringList{"fr", "de"} << false << "en";
    }

    void pick() {
        QFETCH(QStringList, localizations);
        QFETCH(QStringList, preferredLocalizations);
        QFETCH(QStringList, preferredLanguages);
        QFETCH(bool, bundle);
        QFETCH(QString, language);
        QCOMPARE(S::pickPackageLanguage(localizations, preferredLocalizations, preferredLanguages, bundle),
                 language);
    }

    void theProgramSpeaksEnglishWhateverTheUser() {
        // The program ships English only, so its preferred localization is English.
        QCOMPARE(S::preferredLocalizations(S::applicationLocalizations(), {"es-MX", "es"}),
                 QStringList{"en"});
        // This call takes no lists, so it checks the answer for the running test process itself.
        QCOMPARE(S::packageLanguage(), QStringLiteral("en"));
    }

    void texts_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("seeAll");
        QTest::addColumn<QString>("storeFooter");
        QTest::newRow("en") << "en"
                            << "App Store apps open in the App Store; the others open on maker.example."
                            << "See all Mac apps on maker.example"
                            << "Each one opens in the App Store.";
        QTest::newRow("es")
            << "es"
            << "Las apps de la App Store se abren en la App Store; las demás se abren en maker.example."
            << "Ver todas las apps para Mac en maker.example"
            << "Todas se abren en la App Store.";
        // A language without a table gets the keys, which are the English sentences, with the site
        // name still filled in. That is why this row equals the English one.
        QTest::newRow("no table: the keys")
            << "fr"
            << "App Store apps open in the App Store; the others open on maker.example."
            << "See all Mac apps on maker.example"
            << "Each one opens in the App Store.";
    }

    void texts() {
        QFETCH(QString, language);
        QFETCH(QString, footer);
        QFETCH(QString, seeAll);
        QFETCH(QString, storeFooter);
        QCOMPARE(S::text(language, S::directFooter, {"maker.example"}), footer);
        QCOMPARE(S::text(language, S::seeAllOn, {"maker.example"}), seeAll);
        QCOMPARE(S::text(language, S::storeFooter), storeFooter);
        // An unknown key is returned as its own text, and its placeholder is filled like that of a
        // known one.
        QCOMPARE(S::text(language, "Not a key %1", {"x"}), QStringLiteral("Not a key x"));
    }

    // The host of the link decides the wording: the App Store and the maker's site are named, and
    // another host is described as the browser.
    void linkDescriptions_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("description");
        QTest::newRow("app store") << "https://appstore.example/x"
                                   << "en"
                                   << "Opens Radio in the App Store";
        QTest::newRow("maker") << "https://www.maker.example/x"
                               << "en"
                               << "Opens Radio on maker.example";
        QTest::newRow("other") << "https://shop.example/x"
                               << "en"
                               << "Opens Radio in your browser";
        QTest::newRow("spanish name") << "https://appstore.example/x"
                                      << "es"
                                      << "Abre Radio ES en la App Store";
    }

    void linkDescriptions() {
        QFETCH(QString, url);
        QFETCH(QString, language);
        QFETCH(QString, description);
        MoreAppsEntry e = applisttest::entry(QStringLiteral("a"), url);
        e.name = QStringLiteral("Radio");
        // Only Spanish has a translated name and its detail is left empty. English descriptions
        // therefore use e.name, and Spanish ones use "Radio ES".
        e.localized =
            QMap<QString, MoreAppsEntry::Localized>{{QStringLiteral("es"), {QStringLiteral("Radio ES"), {}}}};
        QCOMPARE(S::linkDescription(e, language), description);
    }

    // A name may contain text that looks like a placeholder and must come out as it went in.
    // Filling in "Opens %1 on %2" with two chained arg calls would break this: the second call
    // would find the "%1" that came with the name and put the site there.
    void aNameIsNeverAFormat() {
        MoreAppsEntry e = applisttest::entry(QStringLiteral("a"), QStringLiteral("https://maker.example/x"));
        e.name = QStringLiteral("50%2 off %1");
        QCOMPARE(S::linkDescription(e, QStringLiteral("en")),
                 QStringLiteral("Opens 50%2 off %1 on maker.example"));
    }
};

// No test here needs a window, so the main without a GUI is enough.
QTEST_GUILESS_MAIN(PackageStringsTest)
#include "PackageStrings_test.moc"
