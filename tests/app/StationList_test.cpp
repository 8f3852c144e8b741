#include <QtTest>

#include "app/StationList.h"
#include "tests/support/TestStation.h"

using namespace tolvane;

namespace {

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
        QVERIFY(StationList(source, {0, 1}) == StationList(std::vector<Station>{(*source)[0], (*source)[1]}));
        QVERIFY(!(StationList(source, {0, 1}) == StationList(three(), {0, 2})));
        QVERIFY(!(StationList(source, {0}) == StationList(source, {0, 1})));
    }
};

QTEST_GUILESS_MAIN(StationListTest)
#include "StationList_test.moc"
