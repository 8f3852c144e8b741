// The program as main.cpp starts it, ending when its station table is first painted.

#include <QApplication>

#include <csignal>

#include "BuildConfig.h"
#include "FirstPaint.h"
#include "app/App.h"

int main(int argc, char* argv[]) {
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvane"));
    QApplication::setOrganizationName(QStringLiteral("Tolvane"));
    QApplication::setApplicationVersion(QString::fromUtf8(tolvane::build::version));
    tolvane::bench::FirstPaint painted(QStringLiteral("stationTable"));
    tolvane::App application;
    if (!application.start()) return 1;
    return QApplication::exec();
}
