#pragma once

#include <functional>

// Runs the block on the main thread: at once when the caller is already there, otherwise queued
// on the main thread while the caller waits until it has run. Called from the main thread it
// never waits on itself.
void runOnMainQueueWithoutDeadlocking(const std::function<void()>& block);
