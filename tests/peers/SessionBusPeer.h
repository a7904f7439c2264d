#pragma once

#include "peers/PeerProcess.h"

#include <QString>

// A private D-Bus session bus (dbus-daemon --session) for one test, so that nothing reaches the
// user's own desktop session.
class SessionBusPeer {
public:
    SessionBusPeer();

    bool isRunning() const { return process_.isRunning() && !address_.isEmpty(); }
    QString error() const { return process_.error(); }
    QString address() const { return address_; }

private:
    PeerProcess process_;
    QString address_;
};
