#pragma once

#include "peers/PeerProcess.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

// A recording notification server (quor-test-notification-server) that owns
// org.freedesktop.Notifications on the given bus and writes down every notification it is sent.
class NotificationServerPeer {
public:
    // bodyMarkup: whether the server announces that it renders markup in the body.
    explicit NotificationServerPeer(const QString& busAddress, bool bodyMarkup = false);

    bool isRunning() const { return process_.isRunning(); }
    QString error() const { return process_.error(); }

    // One object per Notify call: app_name, replaces_id, app_icon, summary, body, actions,
    // hints, expire_timeout.
    QList<QJsonObject> notifications() const;
    bool waitForNotifications(int count, int timeoutMs = 15000) const;

private:
    QTemporaryDir dir_;
    QString recordPath_;
    PeerProcess process_;
};
