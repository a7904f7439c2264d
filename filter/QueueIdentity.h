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
    // ($CUPS_SERVER). A busy print system may turn the question away or answer late, and may
    // stay busy for some seconds: it is asked up to kAttempts times, the pauses between them
    // growing from kFirstPauseMs (doubling), each time allowing kTimeoutMs for the connection
    // and as long for the answer; each attempt that fails is an "INFO:" line of the job log.
    // Nothing when it still cannot say (or the job was cancelled meanwhile), with why saying
    // why. QUOR_FILTER_QUEUE_UUID fixes the uuid for runs without a print system (tests).
    static OptionalText of(const std::string& queue, std::string& why);

    static constexpr int kAttempts = 4;
    static constexpr int kTimeoutMs = 15000;
    static constexpr int kFirstPauseMs = 1000;

private:
    // One question; why says why it got no uuid. retry says whether asking again may help.
    static OptionalText askOnce(const std::string& queue, std::string& why, bool& retry);
};
