/*
 * Drives the app-list widgets through real lists whose feed comes from a harness, and checks rows,
 * links, accessibility and refreshing. It also saves pictures of the views in both themes. Two
 * sources are in play: views made with listOf() read the harness, while the shared window and the
 * host view read the default cache folder, which initTestCase() redirects and fills. The memo
 * outlives a single list, so init() clears it before each test.
 */
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <future>

#include "LoaderFixtures.h"
#include "applist/MoreAppsList.h"
#include "applist/MoreAppsListView.h"
#include "applist/MoreAppsRow.h"
#include "applist/MoreAppsWindow.h"

using namespace tolvane::moreapps;
using namespace applisttest;
using Clock = MoreAppsLoader::Clock;

namespace {

// setColor without a group sets active, inactive and disabled alike, so disabled text isn't dimmed
// here. Roles not named keep their default colours.
QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
    p.setColor(QPalette::Base, QColor(0x2c, 0x2c, 0x2e));
    p.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x34));
    p.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    p.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf2));
    p.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x98, 0x98, 0x9d));
    return p;
}

// Changes the palette of the whole application, so it lasts until the next call; init() sets it
// back for the following test.
void setTheme(bool dark) {
    QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
}

// A failed QVERIFY returns from this helper only: the test is marked as failed, but the caller
// carries on with its next step.
void saveGrab(QWidget* widget, const QString& name) {
    const QString folder = QStringLiteral(TOLVANE_TEST_ARTIFACTS_DIR);
    QDir().mkpath(folder);
    // Lets pending layout, palette and show events run first, so the picture has the current
    // state.
    QCoreApplication::processEvents();
    QVERIFY(widget->grab().save(folder + QStringLiteral("/applist-") + name + QStringLiteral(".png")));
}

// Starts from appObject() and overwrites three members; the detail stays the one made from the id.
QJsonObject app(const QString& id, const QString& url, const QString& name, const QString& symbol,
                const QString& tint) {
    QJsonObject object = appObject(id, url);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("symbol"), symbol);
    object.insert(QStringLiteral("tint"), tint);
    return object;
}

// An app store entry whose name looks like markup, a maker entry with a long detail, one on the
// store's subdomain with a symbol the package lacks, and this program's own entry.
QByteArray sampleFeed() {
    QJsonObject maker = app("atlas", "https://maker.example/x", "Atlas", "globe", "teal");
    maker.insert(
        QStringLiteral("detail"),
        QStringLiteral("A world map with every border, river and city you have ever wanted to find again."));
    // The program's own entry sits second, so leaving it out moves the later ones up: the rows
    // become tunes, atlas, mystery, then see-all. The tests below index rows by that order.
    return feedBytes(
        {app("tunes", "https://appstore.example/app/tunes", "Tunes <b>Pro</b>", "music.note.list", "pink"),
         appObject(QStringLiteral("tolvane")), maker,
         app("mystery", "https://eu.shop.example/mystery", "Mystery", "not.a.symbol", "orange")});
}

}  // namespace

class MoreAppsListViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ListHarness> h_;
    // Lives as long as the test object, unlike the harness, because the default cache folder has
    // to last through all the tests.
    QTemporaryDir xdgCache_;

    // The feed becomes the package copy; the harness's cache folder is its own. The harness has
    // only one such copy, so a later call also changes what loaders from earlier calls would read.
    std::shared_ptr<MoreAppsList> listOf(const std::optional<QByteArray>& feed, bool isDirect = true,
                                         bool allowsNetwork = false) {
        h_->bundled = feed;
        return MoreAppsList::create(
            MoreAppsConfig(QStringLiteral("tolvane"), std::nullopt, isDirect, std::nullopt, allowsNetwork),
            h_->loader(), false);
    }

private slots:
    void initTestCase() {
        // The window's list uses the default cache folder: keep it private and checked today, so
        // showing the window never reaches the network.
        qputenv("XDG_CACHE_HOME", xdgCache_.path().toUtf8());
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        const QString cache = MoreAppsLoader::defaultCacheDirectory();
        // Stops here if the redirect didn't take effect, before the next line could write into the
        // user's real cache.
        QVERIFY(cache.startsWith(xdgCache_.path()));
        writeFile(cache + QStringLiteral("/more-apps.json"), sampleFeed());
        MoreAppsLoader defaults = MoreAppsLoader::makeDefault();
        defaults.writeMeta(MoreAppsLoader::Meta{std::nullopt, std::nullopt, Clock::now(), std::nullopt});
        // Confirms that the time just written counts as a check made today.
        QVERIFY(!defaults.isRefreshDue());
    }

    // Qt Test calls this before each test and each data row, so a memo, route or dark palette left
    // by one doesn't reach the next.
    void init() {
        MoreAppsList::resetMemo();
        h_ = std::make_unique<ListHarness>();
        setTheme(false);
    }

    void rowsFollowTheList() {
        MoreAppsListView view(listOf(sampleFeed()));
        const auto rows = view.rows();
        QCOMPARE(rows.size(), 4);  // three apps without this program, then the see-all row
        QCOMPARE(rows[0]->objectName(), QStringLiteral("moreAppsRow.tunes"));
        QCOMPARE(rows[3]->objectName(), QStringLiteral("moreAppsSeeAll"));
        QCOMPARE(rows[0]->tileSymbol(), QStringLiteral("music.note.list"));
        // The feed named "not.a.symbol", and the tile falls back to a general app symbol.
        QCOMPARE(rows[2]->tileSymbol(), QStringLiteral("app.fill"));  // unknown symbol
        QCOMPARE(view.footer()->text(),
                 QStringLiteral("App Store apps open in the App Store; the others open on maker.example."));
        // Feed text is shown as written, never as markup.
        const auto labels = rows[0]->findChildren<QLabel*>();
        // Both conditions matter: with QLabel's automatic format the text would be the same, but
        // the tags would be drawn as bold type.
        const bool plainName = std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
            return label->text() == QStringLiteral("Tunes <b>Pro</b>") &&
                   label->textFormat() == Qt::PlainText;
        });
        QVERIFY(plainName);
    }

    void rowsAreLinksForAssistiveTechnology() {
        MoreAppsListView view(listOf(sampleFeed()));
        const auto rows = view.rows();
        // The wording follows the link's host: the App Store, the maker's site, or the browser for
        // anything else.
        const QStringList names{"Opens Tunes <b>Pro</b> in the App Store", "Opens Atlas on maker.example",
                                "Opens Mystery in your browser", "See all Mac apps on maker.example"};
        for (int i = 0; i < rows.size(); ++i) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(rows[i]);
            QVERIFY(node);
            QCOMPARE(node->role(), QAccessible::Link);
            QCOMPARE(node->text(QAccessible::Name), names[i]);
            // The labels inside a row aren't exposed, so a screen reader meets one link and not a
            // link with loose texts in it.
            QCOMPARE(node->childCount(), 0);
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(rows[1])->text(QAccessible::Description),
                 QStringLiteral(
                     "A world map with every border, river and city you have ever wanted to find again."));
    }

    void rowsOpenTheirLinks() {
        MoreAppsListView view(listOf(sampleFeed()));
        QList<QUrl> opened;
        // Takes the place of the real opener, so clicking starts no browser.
        view.setUrlOpener([&](const QUrl& url) { opened << url; });
        const auto rows = view.rows();
        for (MoreAppsRow* row : rows) row->click();
        QCOMPARE(opened.size(), 4);
        QCOMPARE(opened[0], QUrl(QStringLiteral("https://appstore.example/app/tunes")));
        // Only the maker's link carries the tag; the App Store link above and the shop link below
        // are opened as the feed wrote them.
        QCOMPARE(opened[1].toString(),
                 QStringLiteral("https://maker.example/x?utm_source=tolvane&utm_medium=mac-app"
                                "&utm_campaign=more-apps"));
        QCOMPARE(opened[2], QUrl(QStringLiteral("https://eu.shop.example/mystery")));
        QCOMPARE(opened[3], seeAllLink(QStringLiteral("tolvane")));
        // Pressing through assistive technology opens it too.
        QAccessible::queryAccessibleInterface(rows[1])->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QCOMPARE(opened.size(), 5);
    }

    // This link always carries a source: a tag that breaks the rules is replaced by "mac-app",
    // where an entry's linkWithSource() would add nothing.
    void seeAllLinkTags_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("used");
        QTest::newRow("valid") << "tolvane"
                               << "tolvane";
        QTest::newRow("capital") << "Tolvane"
                                 << "mac-app";
        QTest::newRow("underscore") << "tol_vane"
                                    << "mac-app";
        QTest::newRow("61 characters") << QString(61, 'a') << "mac-app";
    }

    void seeAllLinkTags() {
        QFETCH(QString, tag);
        QFETCH(QString, used);
        QCOMPARE(seeAllLink(tag).toString(),
                 QStringLiteral("https://maker.example/mac?utm_source=") + used +
                     QStringLiteral("&utm_medium=mac-app&utm_campaign=more-apps&utm_content=all"));
    }

    // An unknown name gives blue, and names are case-sensitive, so "Red" is unknown too. The two
    // spellings of gray aren't treated as the same tint.
    void tints() {
        QCOMPARE(tintColor(QStringLiteral("blue")), tintColor(QStringLiteral("anything")));
        QCOMPARE(tintColor(QStringLiteral("Red")), tintColor(QStringLiteral("blue")));
        QVERIFY(tintColor(QStringLiteral("red")) != tintColor(QStringLiteral("blue")));
        QVERIFY(tintColor(QStringLiteral("gray")) != tintColor(QStringLiteral("grey")));
    }

    // With no apps, a direct build still offers the see-all row. The other kind has no such row,
    // so its list is empty and only the footer is left.
    void emptyLists() {
        MoreAppsListView direct(listOf(std::nullopt));
        QCOMPARE(direct.rows().size(), 1);
        QCOMPARE(direct.rows().first()->objectName(), QStringLiteral("moreAppsSeeAll"));

        MoreAppsListView store(listOf(std::nullopt, false));
        QVERIFY(store.rows().isEmpty());
        QCOMPARE(store.footer()->text(), QStringLiteral("Each one opens in the App Store."));
    }

    void eachAppearanceRefreshesAndANewFeedReplacesTheRows() {
        auto list = listOf(std::nullopt, true, true);
        MoreAppsListView view(list);
        // Must be connected before show(), which starts the refresh.
        QSignalSpy finished(list.get(), &MoreAppsList::refreshFinished);
        h_->fake.answer(firstURL, 200, sampleFeed());
        view.show();
        QVERIFY(finished.wait());
        // There was no package copy, so the three apps can only have come from the fetched feed.
        QCOMPARE(view.rows().size(), 4);
        view.hide();
        view.show();
        // wait() only notices a signal sent after it starts. An appearance that needs no fetch
        // must therefore still report back, and do so from the event loop.
        QVERIFY(finished.wait());
        QCOMPARE(h_->fake.sent().size(), 1u);  // once a day at most
    }

    void grabsOfEveryState_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void grabsOfEveryState() {
        QFETCH(bool, dark);
        setTheme(dark);
        // Goes into each file name, so the dark row doesn't overwrite the light row's pictures.
        const QString theme = dark ? QStringLiteral("-dark") : QStringLiteral("-light");

        MoreAppsListView loaded(listOf(sampleFeed()));
        loaded.resize(440, 400);
        loaded.show();
        saveGrab(&loaded, QStringLiteral("view-loaded") + theme);

        MoreAppsListView empty(listOf(std::nullopt));
        empty.resize(440, 400);
        empty.show();
        saveGrab(&empty, QStringLiteral("view-empty") + theme);

        MoreAppsListView emptyStore(listOf(std::nullopt, false));
        emptyStore.resize(440, 400);
        emptyStore.show();
        saveGrab(&emptyStore, QStringLiteral("view-empty-store") + theme);

        // A refresh in flight and one that failed leave the list as it was.
        std::promise<void> release;
        // Shared because the route is stored in a std::function, which needs a copyable callable,
        // and a plain future can only be moved.
        std::shared_future<void> released = release.get_future().share();
        // Holds the fetch open until the promise is set, then fails it. This works only while the
        // fetch runs off the UI thread; otherwise the test would block here before reaching
        // set_value().
        h_->fake.answer(firstURL, [released](const tolvane::HTTPRequest&) -> tolvane::HTTPResponse {
            released.wait();
            throw tolvane::TransportError(tolvane::TransportError::Kind::timedOut, "silent");
        });
        auto refreshing = listOf(sampleFeed(), true, true);
        QSignalSpy finished(refreshing.get(), &MoreAppsList::refreshFinished);
        MoreAppsListView loading(refreshing);
        loading.resize(440, 400);
        loading.show();
        // The route is still waiting at this point, so the picture shows a refresh in progress.
        saveGrab(&loading, QStringLiteral("view-loading") + theme);
        // Lets the route go on to its timeout. refreshFinished is expected after a failure as
        // well, and the four rows from the package copy must still be there.
        release.set_value();
        QVERIFY(finished.wait());
        QCOMPARE(loading.rows().size(), 4);
        saveGrab(&loading, QStringLiteral("view-error") + theme);

        // This window doesn't use the harness; its rows come from the cache file written in
        // initTestCase().
        showOtherAppsWindow();
        saveGrab(otherAppsWindow(), QStringLiteral("window") + theme);
        otherAppsWindow()->close();
    }

    void oneFixedWindowHiddenOnClose() {
        showOtherAppsWindow();
        QWidget* window = otherAppsWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("More Mac Apps"));
        QCOMPARE(window->size(), QSize(440, 400));
        // Equal minimum and maximum sizes are what make the window fixed.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));

        showOtherAppsWindow();
        QCOMPARE(otherAppsWindow(), window);
        // Turns null if the widget is destroyed, so the check after closing doesn't depend on a
        // dangling pointer.
        QPointer<QWidget> alive = window;
        window->close();
        QCoreApplication::processEvents();
        QVERIFY(alive);
        QVERIFY(!window->isVisible());
        showOtherAppsWindow();
        // The same widget comes back: closing only hid it.
        QCOMPARE(otherAppsWindow(), window);
        QVERIFY(window->isVisible());

        // This program's own entry never shows; its maker links carry its tag.
        const auto* view = window->findChild<MoreAppsListView*>();
        QVERIFY(view);
        // Tunes, Atlas, Mystery and see-all, from the four entries in the cached feed.
        QCOMPARE(view->rows().size(), 4);
        QVERIFY(!window->findChild<MoreAppsRow*>(QStringLiteral("moreAppsRow.tolvane")));
        QCOMPARE(window->findChild<MoreAppsRow*>(QStringLiteral("moreAppsRow.atlas"))->link().query(),
                 QStringLiteral("utm_source=tolvane&utm_medium=mac-app&utm_campaign=more-apps"));
        window->close();
    }

    void theHostViewSharesTheMemo() {
        showOtherAppsWindow();  // its list filled the memo from the cache file
        MoreAppsView tab;
        // The source stays "cache" even when the list is taken from the memo: it tells where the
        // feed was first read.
        QCOMPARE(tab.listView()->list()->source(), MoreAppsSource::cache);
        QCOMPARE(tab.listView()->rows().size(), 4);
        tab.resize(560, 420);
        tab.show();
        saveGrab(&tab, QStringLiteral("tab-light"));
        // The tab is already on screen, so the second picture also shows whether it follows a
        // palette change while visible.
        setTheme(true);
        saveGrab(&tab, QStringLiteral("tab-dark"));
        otherAppsWindow()->close();
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(MoreAppsListViewTest)
#include "MoreAppsListView_test.moc"
