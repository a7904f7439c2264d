#pragma once

#include <functional>

// Hands work to the main (GUI) thread. run() executes at once when already there, otherwise
// blocks until the main thread has run it, so "the call returns after it took effect" holds
// from any thread. Without an application object there is no main loop to hand to, and the
// work runs on the calling thread.
class MainThread {
public:
    static bool isCurrent();
    static void run(const std::function<void()>& work);
    // Queues the work on the main thread and returns at once.
    static void post(std::function<void()> work);
    // Queues the work on the main thread after a delay in milliseconds.
    static void postDelayed(int milliseconds, std::function<void()> work);
};
