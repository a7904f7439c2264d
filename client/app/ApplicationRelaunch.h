#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// Restart of the client: the running copy starts a new copy of its own program with its own
// arguments, detached and without a shell, and then quits through its normal quit. The new
// copy is told the delay and the old copy's process id in its environment; before it claims
// the one-running-client lock it waits the delay and then until the old copy has let the lock
// go, so it is never turned away as a second client.
class ApplicationRelaunch {
public:
    static constexpr const char* kDelayVariable = "QUOR_RELAUNCH_DELAY";
    static constexpr const char* kPreviousVariable = "QUOR_RELAUNCH_AFTER_PID";

    // Starts the new copy; false (logged) when it could not be started.
    static bool startNewCopy(double delaySeconds);

    // In a copy started by startNewCopy: waits the delay, then until no process holds the lock
    // file (at most `timeoutMs`), and removes both variables from the environment. Returns at
    // once in any other start.
    static void waitForPreviousCopy(const QString& lockFilePath, int timeoutMs = 60000);

    // How the new copy is started: program, arguments, environment; true when it started.
    // Tests replace it to see the request without starting a program.
    using Starter = std::function<bool(const QString& program, const QStringList& arguments,
                                       const QProcessEnvironment& environment)>;
    static void setStarter(Starter starter);
};
