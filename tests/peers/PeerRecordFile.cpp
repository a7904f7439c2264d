/*
 * Parses a record file line by line, skipping blank lines and stopping at a last line without its
 * newline, so a half-written record is never returned.
 */
#include "peers/PeerRecordFile.h"

#include <QFile>
#include <QJsonDocument>

QList<QJsonObject> PeerRecordFile::read(const QString& path) {
    QList<QJsonObject> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return records;
    }
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.endsWith('\n')) {
            break;
        }
        if (!line.trimmed().isEmpty()) {
            records << QJsonDocument::fromJson(line).object();
        }
    }
    return records;
}
