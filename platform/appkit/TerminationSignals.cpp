/*
 * Turns SIGTERM, SIGHUP and SIGINT into a call on the thread that made the object. The handler
 * only writes the signal number as one byte into a socket pair. A QSocketNotifier on the read end
 * wakes the event loop, reads the byte, logs it and runs onRequest_.
 */
#include "platform/appkit/TerminationSignals.h"

#include "platform/foundation/Logger.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Shared by all instances: the pair is created once and reused.
int signalPipe[2] = {-1, -1};
const int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Does only async-signal-safe work: one write, then resetting the signal's disposition.
void onSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    // The next one of the same kind ends the process at once.
    std::signal(number, SIG_DFL);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onRequest, QObject* parent)
    : QObject(parent), onRequest_(std::move(onRequest)) {
    if (signalPipe[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        Logger::log(
            QStringLiteral("TerminationSignals: no socket pair; signals keep their default"));
        return;
    }
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) != 1) {
            return;
        }
        Logger::log(QStringLiteral("TerminationSignals: signal %1 asks the program to end")
                        .arg(static_cast<int>(byte)));
        if (onRequest_) {
            onRequest_();
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    for (const int number : kSignals) {
        std::signal(number, SIG_DFL);
    }
}
