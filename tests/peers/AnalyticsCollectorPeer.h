#pragma once

#include "peers/PeerProcess.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

// The analytics collector stand-in (analytics_collector.py) on a free loopback port, for one
// test. Every request it received can be read back with its path, headers and body.
class AnalyticsCollectorPeer {
public:
    struct Request {
        QString method;
        QString path;
        QList<QPair<QString, QString>> headers;
        QByteArray body;
        // The body as a standard form decoder reads it: names and values, in order.
        QList<QPair<QString, QString>> form;

        // The value of the first header of that name (case-insensitive), null when absent.
        QString header(const QString& name) const;
    };

    AnalyticsCollectorPeer();

    bool isRunning() const { return process_.isRunning(); }
    QString error() const { return process_.error(); }
    quint16 port() const { return port_; }
    // "http://127.0.0.1:<port>", the collector's base address.
    QString address() const;

    QList<Request> requests() const;
    // Waits until at least `count` requests arrived; false on time-out.
    bool waitForRequests(int count, int timeoutMs = 15000) const;

private:
    QTemporaryDir dir_;
    QString recordPath_;
    PeerProcess process_;
    quint16 port_ = 0;
};
