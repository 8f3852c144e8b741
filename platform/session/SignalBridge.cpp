/*
 * Carries signals from a handler into the event loop over a socket pair: the handler writes one
 * byte, the notifier sees it and drain() emits it as a number. The descriptors and the list of
 * handled signals are globals because a signal handler is given no object.
 */
#include "platform/session/SignalBridge.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace tolvane {

namespace {

int pipeFds[2] = {-1, -1};
std::vector<int> installed;

void onSignal(int number) {
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Async-signal-safe; a full pipe already holds a wake-up, so a lost byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

SignalBridge::SignalBridge(std::initializer_list<int> signals_, QObject* parent) : QObject(parent) {
    // Neither end blocks, so the handler cannot hang on a full buffer and drain() stops when it is
    // empty. On failure no handler is installed.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalBridge::drain);
    for (const int number : signals_) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(number, &action, nullptr) == 0) installed.push_back(number);
    }
}

SignalBridge::~SignalBridge() {
    // The handlers go first, so none writes to a closed descriptor.
    for (const int number : installed) ::signal(number, SIG_DFL);
    installed.clear();
    notifier_.reset();
    for (int& fd : pipeFds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void SignalBridge::drain() {
    unsigned char byte = 0;
    while (::read(pipeFds[0], &byte, 1) == 1) emit received(byte);
}

}  // namespace tolvane
