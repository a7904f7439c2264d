/*
 * Starts dbus-daemon on a private session bus and keeps the address it prints as its first line;
 * the address stays empty on any failure.
 */
#include "peers/SessionBusPeer.h"

#include <QStandardPaths>

SessionBusPeer::SessionBusPeer() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty() ||
        !process_.start(daemon,
                        {QStringLiteral("--session"), QStringLiteral("--nofork"),
                         QStringLiteral("--nopidfile"), QStringLiteral("--print-address")})) {
        return;
    }
    address_ = process_.firstLine();
}
