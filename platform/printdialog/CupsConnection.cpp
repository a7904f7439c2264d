#include "platform/printdialog/CupsConnection.h"

#include "platform/printdialog/PdeTrace.h"

std::unique_ptr<CupsConnection> CupsConnection::connect(const QString& server, QString* error) {
    PDE_TRACE("CupsConnection", "connect");
    QString host = server.isEmpty() ? QString::fromUtf8(cupsServer()) : server;
    int port = ippPort();
    if (!host.startsWith(QLatin1Char('/'))) {
        // "host:port"; a bracketed IPv6 address keeps its colons.
        const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
        const qsizetype bracket = host.lastIndexOf(QLatin1Char(']'));
        if (colon > 0 && colon > bracket) {
            bool ok = false;
            const int parsed = host.mid(colon + 1).toInt(&ok);
            if (!ok || parsed <= 0 || parsed > 65535) {
                if (error) {
                    *error = QStringLiteral("bad port in server \"%1\"").arg(server);
                }
                return nullptr;
            }
            port = parsed;
            host.truncate(colon);
        }
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
            host = host.mid(1, host.size() - 2);
        }
    }
    if (host.isEmpty()) {
        if (error) {
            *error = QStringLiteral("no print server given");
        }
        return nullptr;
    }
    const QByteArray hostBytes = host.toUtf8();
    http_t* http = httpConnect2(hostBytes.constData(), port, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
    if (!http) {
        if (error) {
            *error = QStringLiteral("cannot connect to print server %1: %2")
                         .arg(server.isEmpty() ? host : server,
                              QString::fromUtf8(cupsLastErrorString()));
        }
        return nullptr;
    }
    auto connection = std::make_unique<CupsConnection>();
    connection->http_.reset(http);
    connection->server_ =
        host.startsWith(QLatin1Char('/')) ? host : QStringLiteral("%1:%2").arg(host).arg(port);
    // libcups treats a connection to any other server than cupsServer() as one straight to the
    // printer and then addresses jobs to the queue's device URI; name this one the scheduler.
    cupsSetServer(connection->server_.toUtf8().constData());
    return connection;
}
