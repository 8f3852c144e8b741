/*
 * Tests two views over a shared vector of stations: a list that shows chosen positions in a chosen
 * order, and an index that finds stations by identifier. The cases cover order, lifetime, lookup
 * and equality, using a small fixture of three stations that is built anew at every call.
 */
#include <QtTest>

#include "app/StationList.h"
#include "tests/support/TestStation.h"

using namespace tolvane;

// Lets a vector of stations be a column of a test data table. The macro specialises a Qt template,
// so it stands at global scope.
Q_DECLARE_METATYPE(std::vector<tolvane::Station>)

namespace {

// Two calls give equal stations in separate vectors, which the equality tests use to tell same
// contents from same source.
std::shared_ptr<const std::vector<Station>> three() {
    return std::make_shared<const std::vector<Station>>(std::vector<Station>{
        testStation({.id = "a", .name = "Alpha"}), testStation({.id = "b", .name = "Beta"}),
        testStation({.id = "c", .name = "Gamma"})});
}

std::vector<std::string> ids(const StationList& list) {
    std::vector<std::string> out;
    for (const Station& s : list) out.push_back(s.id);
    return out;
}

}  // namespace

class StationListTest : public QObject {
    Q_OBJECT

private slots:
    void showsThePositionsInTheirOrder() {
        // Position 2 is Gamma and position 0 is Alpha, so the list reads c, a and its index 1 is
        // Alpha.
        const StationList list(three(), {2, 0});
        QCOMPARE(ids(list), (std::vector<std::string>{"c", "a"}));
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[1].name, std::string("Alpha"));
        QCOMPARE(list.back().id, std::string("a"));
        QCOMPARE(std::distance(list.begin(), list.end()), std::ptrdiff_t(2));
        QVERIFY(StationList().empty());
    }

    void aCopyOutlivesItsSource() {
        StationList kept;
        {
            // This pointer is gone when the block ends, so the list has to hold its own share of
            // the vector for the read below to be valid.
            auto source = three();
            kept = StationList(source, {1});
        }
        QCOMPARE(kept.front().name, std::string("Beta"));
    }

    void equalWhenTheSameStationsInTheSameOrder() {
        const auto source = three();
        QVERIFY(StationList(source, {0, 1}) == StationList(source, {0, 1}));
        QVERIFY(!(StationList(source, {0, 1}) == StationList(source, {1, 0})));
        // Another source with the same stations: compared station by station.
        QVERIFY(StationList(source, {0, 1}) == StationList(three(), {0, 1}));
        // A list built straight from a vector, without positions, equals one that picks the same
        // stations.
        QVERIFY(StationList(source, {0, 1}) == StationList(std::vector<Station>{(*source)[0], (*source)[1]}));
        QVERIFY(!(StationList(source, {0, 1}) == StationList(three(), {0, 2})));
        // A list that is only the beginning of another is not equal to it.
        QVERIFY(!(StationList(source, {0}) == StationList(source, {0, 1})));
    }

    void byIDTheFirstOfAnIdentifierWinsAndTheIndexKeepsItsStations() {
        const StationsByID empty;
        QVERIFY(empty.empty());
        QCOMPARE(empty.find("a"), nullptr);

        StationsByID index;
        {
            // "Zoë" written decomposed finds the composed identifier.
            index = StationsByID(std::make_shared<const std::vector<Station>>(std::vector<Station>{
                testStation({.id = "a", .name = "First"}), testStation({.id = "Zo\u00eb", .name = "Zoe"}),
                testStation({.id = "a", .name = "Second"})}));
        }
        // Three stations but two identifiers: the second "a" adds no entry and does not replace
        // the first.
        QCOMPARE(index.size(), size_t(2));
        QCOMPARE(index.find("a")->name, std::string("First"));
        QCOMPARE(index.find("Zoe\u0308")->name, std::string("Zoe"));
        QCOMPARE(index.find("b"), nullptr);
    }

    void byIDEqualWhenEachIdentifierMapsToAnEqualStation_data() {
        QTest::addColumn<std::vector<Station>>("other");
        QTest::addColumn<bool>("equal");
        const auto a = testStation({.id = "a", .name = "Alpha"});
        const auto b = testStation({.id = "b", .name = "Beta"});
        const auto c = testStation({.id = "c", .name = "Gamma"});
        const auto renamed = testStation({.id = "b", .name = "Beta 2"});
        QTest::newRow("same stations, other list") << std::vector<Station>{a, b, c} << true;
        QTest::newRow("another order") << std::vector<Station>{c, a, b} << true;
        // The renamed station repeats identifier b after Beta, so Beta stays and the index is
        // unchanged. In the next row it takes Beta's place and the indexes differ.
        QTest::newRow("a later duplicate") << std::vector<Station>{a, b, c, renamed} << true;
        QTest::newRow("a station changed") << std::vector<Station>{a, renamed, c} << false;
        QTest::newRow("a station fewer") << std::vector<Station>{a, b} << false;
        // The size matches here, so only the identifiers can tell the two apart.
        QTest::newRow("another identifier") << std::vector<Station>{a, b, testStation({.id = "d"})} << false;
    }
    void byIDEqualWhenEachIdentifierMapsToAnEqualStation() {
        QFETCH(std::vector<Station>, other);
        QFETCH(bool, equal);
        const auto source = three();
        QVERIFY(StationsByID(source) == StationsByID(source));
        const StationsByID others(std::make_shared<const std::vector<Station>>(std::move(other)));
        QCOMPARE(StationsByID(source) == others, equal);
        // Compared in both directions, since a check that walked only one side's entries could
        // take a smaller index for an equal one.
        QCOMPARE(others == StationsByID(source), equal);
    }
};

QTEST_GUILESS_MAIN(StationListTest)
#include "StationList_test.moc"
