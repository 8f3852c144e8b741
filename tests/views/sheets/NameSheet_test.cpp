/*
 * Exercises one name sheet in its roles: creating a folder, renaming a folder or a smart
 * collection, and saving a filter as a collection. Names are typed into the real field and
 * confirmed with Return, then the model's library and current section are compared with what the
 * name should have done. The sheet's parts are found by object name through small helpers.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/views/sheets/NameSheet.h"
#include "app/views/sheets/SuggestedCollectionName.h"
#include "app/views/toolkit/Animations.h"
#include "support/GrabSheet.h"
#include "support/ViewRig.h"

using namespace tolvane;
using testpeers::ViewRig;

namespace {

QLineEdit* field(NameSheet& s) {
    return s.findChild<QLineEdit*>("nameField");
}
QPushButton* action(NameSheet& s) {
    return s.findChild<QPushButton*>("nameAction");
}

// The match is exact, including case. The pointer leads into lib.folders, so it must not be used
// once the folder list has changed; the tests look a folder up again after each new one.
const FavoriteFolder* folderNamed(const Library& lib, const std::string& name) {
    for (const FavoriteFolder& f : lib.folders)
        if (f.name == name) return &f;
    return nullptr;
}

// Types `name` into a fresh sheet of `kind` and presses Return.
void enter(AppModel& m, const SheetKind& kind, const QString& name) {
    // Lives on the stack and is opened with show(), which does not block as exec() would, so the
    // typing can follow in the same function.
    NameSheet sheet(kind, m);
    sheet.show();
    field(sheet)->setText(name);
    QTest::keyClick(field(sheet), Qt::Key_Return);
}

}  // namespace

class NameSheetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Animations::setEnabled(false);
        grabs::useFusion(grabs::lightPalette());
    }

    // Compares the texts, first name and note of five sheets, one of them for a folder that does
    // not exist.
    void eachKindHasItsTextsAndInitialName() {
        ViewRig rig;
        AppModel& m = rig.make();
        Uuid folder, collection;
        m.editLibrary([&](Library& lib) { folder = lib.createFolder("Rock & Roll"); });
        m.editFilter([](StationFilter& f) { f.tags = {"jazz"}; });
        m.saveCollection("Evening");
        collection = m.library().collections.front().id;
        // Worked out from the filter as it stands after the edit above. The save sheet has to
        // propose the same name for that filter.
        const QString suggested = suggestedCollectionName(m.filter());
        QVERIFY(!suggested.isEmpty());

        struct Case {
            SheetKind kind;
            QString title, placeholder, action, initial;
            bool note;
        };
        const Case cases[] = {
            {SheetKind::newFolder({"s1"}), "New Folder", "Folder name", "Create", "", false},
            {SheetKind::renameFolder(folder), "Rename Folder", "Folder name", "Rename", "Rock & Roll", false},
            {SheetKind::renameFolder(Uuid::random()), "Rename Folder", "Folder name", "Rename", "", false},
            {SheetKind::renameCollection(collection), "Rename Smart Collection", "Collection name", "Rename",
             "Evening", false},
            {SheetKind::saveCollection(), "Save as Smart Collection", "Collection name", "Save", suggested,
             true},
        };
        // A random id finds no folder, so that rename sheet starts empty. The action is enabled
        // exactly when there is a name to start with.
        for (const Case& c : cases) {
            NameSheet sheet(c.kind, m);
            QCOMPARE(sheet.findChild<QLabel*>("nameTitle")->text(), c.title);
            QCOMPARE(sheet.findChild<QLabel*>("nameTitle")->textFormat(), Qt::PlainText);
            QCOMPARE(field(sheet)->placeholderText(), c.placeholder);
            QCOMPARE(action(sheet)->text(), c.action);
            QCOMPARE(field(sheet)->text(), c.initial);
            QCOMPARE(action(sheet)->isEnabled(), !c.initial.isEmpty());
            QCOMPARE(field(sheet)->width(), 320);
            auto* note = sheet.findChild<QLabel*>("nameNote");
            // The note label exists just in the save sheet; for the others the lookup gives null.
            QCOMPARE(note != nullptr, c.note);
            if (note)
                QCOMPARE(
                    note->text(),
                    QString(
                        "The collection keeps these filters and this sort, and updates as stations change."));
        }
    }

    void newFolderCommitsAndOpensOnlyAnEmptyFolder() {
        ViewRig rig;
        AppModel& m = rig.make();
        enter(m, SheetKind::newFolder({}), "Jazz");
        const FavoriteFolder* jazz = folderNamed(m.library(), "Jazz");
        QVERIFY(jazz);
        QCOMPARE(m.section(), Section::favorites(jazz->id));
        // The clash is found without regard to case: "jazz" meets "Jazz" and becomes "jazz 2",
        // keeping the case that was typed.
        enter(m, SheetKind::newFolder({}), "jazz");
        QVERIFY(folderNamed(m.library(), "jazz 2"));

        // Leaves the folder section first, so the check below can tell that creating a folder with
        // stations in it does not move the user there.
        m.selectSection(Section::browse());
        enter(m, SheetKind::newFolder({"s1", "s2", "s3"}), "Three");
        const FavoriteFolder* three = folderNamed(m.library(), "Three");
        QVERIFY(three);
        QCOMPARE(m.library().favoritesInFolder(three->id).size(), size_t(3));
        QCOMPARE(m.section(), Section::browse());
        // Jazz, jazz 2 and Three make 3. A Return handled by both the field and the action button
        // would have left more.
        QCOMPARE(m.library().folders.size(), size_t(3));  // Return committed once each time
    }

    void renamesTrimAndKeepTheRest() {
        ViewRig rig;
        AppModel& m = rig.make();
        Uuid folder;
        m.editLibrary([&](Library& lib) { folder = lib.createFolder("Old"); });
        enter(m, SheetKind::renameFolder(folder), "  Blues  ");
        QCOMPARE(m.library().folders.front().name, std::string("Blues"));

        m.editFilter([](StationFilter& f) { f.popularNow = true; });
        m.saveCollection("Hot");
        // A copy, not a reference, because the rename changes the collection in place and the old
        // filter, sort and symbol are still needed for comparison.
        const SmartCollection before = m.library().collections.front();
        enter(m, SheetKind::renameCollection(before.id), " Hotter\t");
        const SmartCollection& after = m.library().collections.front();
        QCOMPARE(after.name, std::string("Hotter"));
        QCOMPARE(after.filter, before.filter);
        QCOMPARE(after.sort, before.sort);
        QCOMPARE(after.symbol, before.symbol);

        // A name of line breaks passes the sheet and the rename then does nothing.
        enter(m, SheetKind::renameCollection(before.id), "\n");
        // The blank check strips spaces and tabs but not line breaks, so this name reaches the
        // model, where the old one is kept.
        QCOMPARE(m.library().collections.front().name, std::string("Hotter"));
        // A collection that is gone changes nothing.
        const Library unchanged = m.library();
        enter(m, SheetKind::renameCollection(Uuid::random()), "Other");
        QCOMPARE(m.library(), unchanged);
    }

    void saveCollectionSavesTheFilterUnderTheName() {
        ViewRig rig;
        AppModel& m = rig.make();
        m.editFilter([](StationFilter& f) { f.tags = {"rock"}; });
        enter(m, SheetKind::saveCollection(), "  Loud ");
        QCOMPARE(m.library().collections.size(), size_t(1));
        QCOMPARE(m.library().collections.front().name, std::string("Loud"));
        // After saving, the model shows the new collection.
        QCOMPARE(m.section(), Section::smartCollection(m.library().collections.front().id));
    }

    // Tries an empty name, spaces, and a mix with a tab and a no-break space; each must leave the
    // sheet open and the library as it was.
    void blankNamesAreNotConfirmedAndEscapeChangesNothing() {
        ViewRig rig;
        AppModel& m = rig.make();
        const Library before = m.library();
        for (const QString& blank : {QString(), QString("   "), QString(" \t\u00a0")}) {
            NameSheet sheet(SheetKind::newFolder({}), m);
            sheet.show();
            field(sheet)->setText(blank);
            QVERIFY(!action(sheet)->isEnabled());
            QTest::keyClick(field(sheet), Qt::Key_Return);
            // Calls confirm() directly as well, so the refusal cannot rest on the disabled button
            // alone.
            sheet.confirm();
            QVERIFY(sheet.isVisible());
        }
        QCOMPARE(m.library(), before);

        NameSheet sheet(SheetKind::newFolder({}), m);
        sheet.show();
        field(sheet)->setText("Kept out");
        QTest::keyClick(field(sheet), Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
        // Escape has to end the sheet as rejected, with the typed name dropped.
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QCOMPARE(m.library(), before);
    }

    void trimsSpacesAndTabsOnly() {
        // The no-break space counts as a space at the ends, while the space between "A" and "b"
        // stays.
        QCOMPARE(NameSheet::trimSpacesAndTabs(" \tA b\u00a0 "), QString("A b"));
        QCOMPARE(NameSheet::trimSpacesAndTabs("\nA\n"), QString("\nA\n"));
    }

    // Saves four kinds of sheet in both palettes, with the folder and the collection created first
    // so that the rename sheets have a name to show.
    void grabs() {
        for (const bool dark : {false, true}) {
            grabs::useFusion(dark ? grabs::darkPalette() : grabs::lightPalette());
            ViewRig rig;
            AppModel& m = rig.make();
            m.editFilter([](StationFilter& f) { f.tags = {"jazz"}; });
            Uuid folder;
            m.editLibrary([&](Library& lib) { folder = lib.createFolder("Rock & Roll"); });
            m.saveCollection("Evening Jazz");
            const std::pair<SheetKind, const char*> kinds[] = {
                {SheetKind::newFolder({}), "new-folder"},
                {SheetKind::renameFolder(folder), "rename-folder"},
                {SheetKind::renameCollection(m.library().collections.front().id), "rename-collection"},
                {SheetKind::saveCollection(), "save-collection"}};
            for (const auto& [kind, name] : kinds) {
                NameSheet sheet(kind, m);
                sheet.show();
                QVERIFY(QTest::qWaitForWindowExposed(&sheet));
                QVERIFY(grabs::save(sheet, QString("sheet-%1-%2.png").arg(name, dark ? "dark" : "light")));
            }
        }
        // Puts the light palette back, since the style belongs to the whole application.
        grabs::useFusion(grabs::lightPalette());
    }
};

QTEST_MAIN(NameSheetTest)
#include "NameSheet_test.moc"
