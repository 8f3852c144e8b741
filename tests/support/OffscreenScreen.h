#pragma once

// Offscreen screens of a chosen size and pixel ratio, the way users' desktops have them. The
// offscreen platform's own screen is 800×800, smaller than the program's windows.

#include <QByteArray>
#include <QDir>
#include <QSize>
#include <QTemporaryFile>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace testpeers {

// The value of QT_QPA_PLATFORM for an offscreen screen of `size` (in logical pixels before any
// QT_SCALE_FACTOR) and `ratio` device pixels per logical pixel; the file it names lives as long
// as the process.
inline QByteArray offscreenPlatform(QSize size, double ratio = 1) {
    static std::vector<std::unique_ptr<QTemporaryFile>> files;
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/tolvane-screen-XXXXXX.json");
    if (!file->open()) qFatal("cannot write an offscreen screen's configuration");
    file->write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,)"
                               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": %3}]})")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(ratio)
                    .toUtf8());
    file->close();
    const QByteArray platform = "offscreen:configfile=" + file->fileName().toUtf8();
    files.push_back(std::move(file));
    return platform;
}

// Before the application exists: this process's application uses such a screen.
inline void useOffscreenScreen(QSize size, double ratio = 1) {
    qputenv("QT_QPA_PLATFORM", offscreenPlatform(size, ratio));
}

}  // namespace testpeers

// QTEST_MAIN for a widgets test whose application runs on an offscreen screen of this size.
#define TOLVANE_TEST_MAIN_ON_SCREEN(TestObject, width, height) \
    int main(int argc, char* argv[]) {                         \
        testpeers::useOffscreenScreen(QSize(width, height));   \
        QApplication app(argc, argv);                          \
        app.setAttribute(Qt::AA_Use96Dpi, true);               \
        TestObject tc;                                         \
        QTEST_SET_MAIN_SOURCE_PATH                             \
        return QTest::qExec(&tc, argc, argv);                  \
    }
