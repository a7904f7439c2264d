#pragma once

#include <functional>

// Waiting "until the reply handler sets done": the calling thread keeps running its own event
// loop (so replies, timers and queued work on it are served) until the condition holds or the
// time-out passes.
class RunLoop {
public:
    // True when done() became true, false on time-out.
    static bool spinUntil(const std::function<bool()>& done, int timeoutMs);
};
