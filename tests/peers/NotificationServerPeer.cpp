/*
 * Starts the recording notification server with its record file in a private temporary folder. It
 * then reads that file back as one JSON object per finished line, and waitForNotifications() polls
 * it until enough records are there.
 */
#include "peers/NotificationServerPeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

NotificationServerPeer::NotificationServerPeer(const QString& busAddress, bool bodyMarkup)
    : recordPath_(dir_.filePath(QStringLiteral("notifications.jsonl"))) {
    QStringList arguments{busAddress, recordPath_};
    if (bodyMarkup) {
        arguments << QStringLiteral("--body-markup");
    }
    // A server that starts but whose first line is not "ready" is stopped, so isRunning() then
    // reports false.
    if (process_.start(QStringLiteral(QUOR_TEST_BINARY_DIR "/bin/quor-test-notification-server"),
                       arguments) &&
        process_.firstLine() != QLatin1String("ready")) {
        process_.stop();
    }
}

QList<QJsonObject> NotificationServerPeer::notifications() const {
    QList<QJsonObject> out;
    QFile file(recordPath_);
    if (!file.open(QIODevice::ReadOnly)) {
        return out;
    }
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // A last line without its newline is still being written; it is read on a later call once
        // complete.
        if (!line.endsWith('\n')) {
            break;
        }
        out.append(QJsonDocument::fromJson(line).object());
    }
    return out;
}

bool NotificationServerPeer::waitForNotifications(int count, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    while (notifications().size() < count) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}
