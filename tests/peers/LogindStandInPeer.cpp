/*
 * Runs quor-test-logind from the test binaries folder, adding --inactive for an inactive start.
 * setActive sends one command line and expects "ok".
 */
#include "peers/LogindStandInPeer.h"

#include "support/TestEnvironment.h"

LogindStandInPeer::LogindStandInPeer(const QString& busAddress, bool active) {
    QStringList arguments{busAddress};
    if (!active) {
        arguments << QStringLiteral("--inactive");
    }
    process_.start(TestEnvironment::binaryFolder() + QStringLiteral("/quor-test-logind"),
                   arguments);
}

bool LogindStandInPeer::setActive(bool active) {
    return process_.exchange(active ? "active" : "inactive") == QLatin1String("ok");
}
