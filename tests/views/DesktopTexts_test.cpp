// Texts that speak of this computer and its desktop say what is true on Linux; the texts about the
// maker's other apps describe those apps as they are.

#include <QAbstractButton>
#include <QLabel>
#include <QtTest>

#include "app/views/list/StationTableModel.h"
#include "app/views/settings/SettingsView.h"
#include "app/views/sheets/AboutDialog.h"
#include "applist/MoreAppsList.h"
#include "applist/MoreAppsListView.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

// Has the signature the settings view expects of its app list factory. The loader gets the bundled
// list and a clock, with its first and last members left empty. The new view belongs to the parent
// passed in.
QWidget* offlineAppList(QWidget* parent) {
    moreapps::MoreAppsLoader loader{{},
                                    QString(),
                                    &moreapps::MoreAppsLoader::defaultBundled,
                                    [] { return moreapps::MoreAppsLoader::Clock::now(); },
                                    {}};
    auto list = moreapps::MoreAppsList::create(
        moreapps::MoreAppsConfig(QStringLiteral("tolvane"), std::nullopt, true, std::nullopt, false),
        std::move(loader), false);
    return new moreapps::MoreAppsListView(list, parent);
}

// Every text a widget and its children show or tell a screen reader.
QStringList textsOf(const QWidget& root) {
    QStringList texts;
    const auto add = [&texts](const QWidget& w) {
        texts << w.accessibleName() << w.accessibleDescription() << w.toolTip();
        // Labels and buttons also give their visible text; from other kinds of widget just the
        // accessible texts and the tooltip are read.
        if (const auto* label = qobject_cast<const QLabel*>(&w)) texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(&w)) texts << button->text();
    };
    add(root);
    // findChildren() goes through all levels but leaves out the root itself, which is why the root
    // is added separately.
    for (const QWidget* child : root.findChildren<QWidget*>()) add(*child);
    // Many widgets have no tooltip or description. Dropping the blanks makes the size of the list
    // a count of real texts; duplicates are kept.
    texts.removeAll(QString());
    return texts;
}

}  // namespace

class DesktopTextsTest : public QObject {
    Q_OBJECT

    // The settings window's texts, a hidden station's note and notice, and the About credits.
    QStringList programTexts() {
        ViewRig rig;
        AppModel& m = rig.make();
        // Hiding a station is what makes the model produce the notice that is collected below.
        m.hideStation(m.catalog().stations[0]);
        SettingsView view(m, &rig.desktop, &offlineAppList);
        QStringList texts = textsOf(view);
        // A missing notice becomes an empty text instead of an error here, and the test that looks
        // for its wording would then fail.
        texts << QString::fromStdString(m.notice().value_or(std::string()))
              << StationTableModel::noteText(StationTableModel::Note::hidden) << AboutDialog::creditsText();
        return texts;
    }

private slots:
    // Words that must not occur in any collected text. The first is "this Mac" and not just "Mac",
    // because the list of other apps may rightly speak of Mac apps.
    void textsSpeakOfThisComputerAndItsTray_data() {
        QTest::addColumn<QString>("word");
        QTest::newRow("the computer") << "this Mac";
        QTest::newRow("the tray") << "menu bar";
        QTest::newRow("a framework the program does not use") << "MusicKit";
    }

    void textsSpeakOfThisComputerAndItsTray() {
        QFETCH(QString, word);
        const QStringList texts = programTexts();
        // An empty list would pass the loop below without checking anything, so a fair number of
        // texts is demanded first.
        QVERIFY(texts.size() > 20);
        for (const QString& text : texts) QVERIFY2(!text.contains(word), qPrintable(text));
    }

    void theTextsThatNowSayIt() {
        const QStringList texts = programTexts();
        for (const QString& wanted :
             {QStringLiteral("Show the mini-player in the system tray"),
              QStringLiteral("Your favorites, folders, collections and song history stay on this computer. "
                             "Nothing is collected."),
              QStringLiteral("Hidden on this computer")})
            QVERIFY2(texts.contains(wanted), qPrintable(wanted));
        // The notice begins with the station's name, so it is searched for by its ending. The
        // capitalised note "Hidden on this computer" does not match, which leaves exactly one hit.
        QVERIFY(texts.filter(QStringLiteral("is hidden on this computer.")).size() == 1);
        // The maker's other apps are Mac apps.
        QVERIFY(!texts.filter(QStringLiteral("the list of our other Mac apps")).isEmpty());
    }
};

QTEST_MAIN(DesktopTextsTest)
#include "DesktopTexts_test.moc"
