// The yardstick for the program's launch: a plain QTableView over the same 10,000 stations, read
// with the same decoder, in a window of the program's default size, ending when its rows are
// first painted.

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QTableView>

#include <string>
#include <vector>

#include "FirstPaint.h"
#include "kit/base/Files.h"
#include "kit/base/KitJSON.h"
#include "kit/station/Station.h"
#include "kit/station/StationJSON.h"

namespace {

class Stations : public QAbstractTableModel {
public:
    explicit Stations(std::vector<tolvane::Station> stations) : stations_(std::move(stations)) {}
    int rowCount(const QModelIndex& parent) const override {
        // Only the invisible root has rows. A valid parent is a cell, and the cells of a flat
        // table have no children.
        return parent.isValid() ? 0 : static_cast<int>(stations_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        // Other roles get an invalid QVariant, which leaves fonts, colours and alignment to the
        // view's defaults.
        if (role != Qt::DisplayRole) return {};
        const tolvane::Station& s = stations_[static_cast<size_t>(index.row())];
        switch (index.column()) {
            case 0:
                return QString::fromStdString(s.name);
            case 1:
                return QString::fromStdString(s.country);
            case 2:
                return QString::fromStdString(s.codec);
            default:
                return static_cast<qlonglong>(s.bitrate);
        }
    }

private:
    std::vector<tolvane::Station> stations_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Takes the same object name that the view is given below, so the two strings have to change
    // together.
    tolvane::bench::FirstPaint painted(QStringLiteral("plainTable"));
    std::string bytes;
    // readFile's result is true on failure, so an unreadable list ends the program with 1 before a
    // window opens.
    if (tolvane::files::readFile(TOLVANE_RESOURCE_SOURCE_DIR "/stations.json", bytes)) return 1;
    // Declared before the window, so it is destroyed after the window and the view that points at
    // it; setModel does not take ownership.
    Stations model(tolvane::decodeStations(tolvane::KitJSON::padded(bytes)));
    QMainWindow window;
    auto* table = new QTableView(&window);
    table->setObjectName(QStringLiteral("plainTable"));
    table->verticalHeader()->hide();
    // The vertical header decides the row heights even while hidden, so rows are 24 pixels tall.
    table->verticalHeader()->setDefaultSectionSize(24);
    table->setModel(&model);
    window.setCentralWidget(table);
    window.resize(LAUNCH_WINDOW_WIDTH, LAUNCH_WINDOW_HEIGHT);
    window.show();
    return QApplication::exec();
}
