#pragma once

#include "client/store/FileDetail.h"
#include "platform/appkit/Alerts.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

class AnalyticsCollectorPeer;

// What the client's pipeline tests read back alike: the user notifications and alerts shown
// (recorded from install() until remove()), a job's row and tracking words in the store, a
// field of a request the service stand-in recorded and the analytics collector's hits.
class ClientRecorders {
public:
    void install();
    void remove();

    // "title|text" of every user notification so far (those on their way delivered first).
    QStringList notifications();
    QStringList alertTexts();

    static std::optional<FileDetail> jobRow(const QString& uuid);
    static QStringList trackingWords(const QString& uuid);
    // Text of the first element of that name in a recorded request's body.
    static QString field(const QJsonObject& request, const QString& name);
    // The collector's hits of a type ("event", "exception") as "<ec or exd>|<ea>|<cd>".
    static QStringList analytics(const AnalyticsCollectorPeer& collector, const QString& type,
                                 int atLeast);

private:
    std::mutex mutex_;
    QStringList notifications_;
    QList<Alert> alerts_;
};
