#include "client/state/SignInSession.h"

#include <atomic>

namespace {

std::atomic<SignInSession::Generation>& currentGeneration() {
    static std::atomic<SignInSession::Generation> generation{1};
    return generation;
}

std::atomic<SignInSession::Generation>& inFlight() {
    static std::atomic<SignInSession::Generation> generation{SignInSession::kNone};
    return generation;
}

} // namespace

SignInSession::Generation SignInSession::current() {
    return currentGeneration().load();
}

void SignInSession::end() {
    currentGeneration().fetch_add(1);
}

bool SignInSession::ended(Generation signIn) {
    return signIn != kNone && signIn != current();
}

void SignInSession::setForWorkInFlight(Generation signIn) {
    inFlight().store(signIn);
}

SignInSession::Generation SignInSession::forWorkInFlight() {
    return inFlight().load();
}

bool SignInSession::workInFlightEnded() {
    return ended(forWorkInFlight());
}
