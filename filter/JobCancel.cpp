/*
 * Keeps one flag that the SIGTERM handler sets and requested() reads.
 */
#include "filter/JobCancel.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t gRequested = 0;

extern "C" void onTerminate(int) {
    gRequested = 1;
}

} // namespace

void JobCancel::install() {
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, blocked reads return EINTR.
    action.sa_flags = 0; // no SA_RESTART
    ::sigaction(SIGTERM, &action, nullptr);
}

bool JobCancel::requested() {
    return gRequested != 0;
}
