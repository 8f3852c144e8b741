// The program as main.cpp starts it, ending when its station table is first painted.

#include <QApplication>

#include <csignal>

#include "BuildConfig.h"
#include "FirstPaint.h"
#include "app/App.h"
#include "kit/base/Memory.h"

int main(int argc, char* argv[]) {
    tolvane::memory::returnFreedPromptly();
    // With SIGPIPE ignored, writing to a closed pipe or socket fails with EPIPE instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Runs before QApplication exists, so nothing in it may depend on the application object.
    auto catalog = tolvane::App::readCatalog();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvane"));
    QApplication::setOrganizationName(QStringLiteral("Tolvane"));
    QApplication::setApplicationVersion(QString::fromUtf8(tolvane::build::version));
    // Constructed before start, which could otherwise show the table first.
    tolvane::bench::FirstPaint painted(QStringLiteral("stationTable"));
    tolvane::App application;
    if (!application.start(std::move(catalog))) return 1;
    return QApplication::exec();
}
