#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "BuildConfig.h"
#include "app/App.h"
#include "kit/base/Memory.h"

namespace {

// Qt aborts when it cannot reach a display; say plainly what to do instead.
bool displayAvailable() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!displayAvailable()) {
        std::fprintf(stderr,
                     "Tolvane needs a graphical display, and none was found (neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set).\n"
                     "To run it without one, use a virtual display:\n"
                     "    xvfb-run -a -s '-screen 0 1440x900x24' ./tolvane run\n");
        return 2;
    }
    // A refreshed catalog replaces ten thousand stations; what the old one held goes back.
    tolvane::memory::returnFreedPromptly();
    // A peer that hangs up must not end the program; the write reports the error instead.
    std::signal(SIGPIPE, SIG_IGN);
    // Without a sound server the player's probe of the automatic output tries OpenAL too, which
    // writes its failure to the standard error; the player reports it in its own words. Set before
    // any thread starts, unless the user asked for OpenAL's messages.
    setenv("ALSOFT_LOGLEVEL", "0", 0);

    // The stations are read while the toolkit starts.
    auto catalog = tolvane::App::readCatalog();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvane"));
    QApplication::setOrganizationName(QStringLiteral("Tolvane"));
    QApplication::setApplicationVersion(QString::fromUtf8(tolvane::build::version));

    int exitCode = 0;
    {
        tolvane::App application;
        if (application.start(std::move(catalog))) exitCode = QApplication::exec();
    }
    tolvane::endProcess(exitCode);
}
