#pragma once

#include "filter/Utility.h"

#include <string>

// Who a queue is to the print system: its "printer-uuid", made when the queue is made, kept
// through every change of its PPD (an update, a copy put in its place) and new for a queue
// deleted and made again under the same name. The printer accounts a queue keeps are named
// after it, so they belong to the queue and not to any copy of its PPD.
class QueueIdentity {
public:
    // The 32 hex digits of the queue's uuid, asked of the print system that runs the job
    // ($CUPS_SERVER, at most kTimeoutMs for the connection and as long for the answer); nothing
    // when it cannot say, with why saying why. QUOR_FILTER_QUEUE_UUID fixes it for runs without
    // a print system (tests).
    static OptionalText of(const std::string& queue, std::string& why);

    static constexpr int kTimeoutMs = 5000;
};
