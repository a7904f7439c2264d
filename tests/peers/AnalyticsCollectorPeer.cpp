/*
 * Starts the analytics_collector.py script under python3 as a child process that records each
 * request to a JSON-lines file in a temporary folder. It reads the port from the script's first
 * output line. Requests are parsed back from that file on every call.
 */
#include "peers/AnalyticsCollectorPeer.h"

#include "peers/PeerRecordFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

AnalyticsCollectorPeer::AnalyticsCollectorPeer()
    : recordPath_(dir_.filePath(QStringLiteral("requests.jsonl"))) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString script = QStringLiteral(QUOR_TEST_SOURCE_DIR "/peers/analytics_collector.py");
    // If python3 or the script cannot start, the constructor returns with port_ left at 0.
    if (python.isEmpty() ||
        !process_.start(python, {script, QStringLiteral("--record"), recordPath_})) {
        return;
    }
    const QString line = process_.firstLine();
    if (line.startsWith(QLatin1String("PORT "))) {
        // mid(5) skips "PORT ". Text that is not a number gives 0.
        port_ = static_cast<quint16>(line.mid(5).toUInt());
    }
}

QString AnalyticsCollectorPeer::address() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QString AnalyticsCollectorPeer::Request::header(const QString& name) const {
    for (const auto& [key, value] : headers) {
        // Names are matched case-insensitively, and the first match wins.
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QList<AnalyticsCollectorPeer::Request> AnalyticsCollectorPeer::requests() const {
    QList<Request> out;
    for (const QJsonObject& object : PeerRecordFile::read(recordPath_)) {
        Request request;
        request.method = object.value(QLatin1String("method")).toString();
        request.path = object.value(QLatin1String("path")).toString();
        // Each header is stored as a two-element array of name and value.
        for (const QJsonValue& pair : object.value(QLatin1String("headers")).toArray()) {
            request.headers.append(
                {pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
        }
        request.body = object.value(QLatin1String("body")).toString().toLatin1();
        for (const QJsonValue& pair : object.value(QLatin1String("form")).toArray()) {
            request.form.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
        }
        out.append(request);
    }
    return out;
}

bool AnalyticsCollectorPeer::waitForRequests(int count, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    // The whole record file is read again on every 10 ms round, with events processed between
    // reads.
    while (requests().size() < count) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}
