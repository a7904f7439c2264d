#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The file a stand-in peer records what it was asked in: one JSON object per line, appended
// while the test reads it.
class PeerRecordFile {
public:
    // The records written so far; a last line the peer is still writing is not one yet.
    static QList<QJsonObject> read(const QString& path);
};
