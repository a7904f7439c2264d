#pragma once

#include "peers/PeerProcess.h"

#include <QString>

// A login manager stand-in (quor-test-logind) that owns org.freedesktop.login1 on the given bus
// with one session; the test switches the session away and back.
class LogindStandInPeer {
public:
    LogindStandInPeer(const QString& busAddress, bool active);

    bool isRunning() const { return process_.isRunning(); }
    QString error() const { return process_.error(); }
    // Sets the session's "Active" state and announces the change; true once it is announced.
    bool setActive(bool active);

private:
    PeerProcess process_;
};
