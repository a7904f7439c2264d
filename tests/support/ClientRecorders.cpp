/*
 * Records what the client pipeline tests check afterwards. install() hands the notifier and alert
 * hooks recorders that append to lists guarded by mutex_, which notifications() and alertTexts()
 * copy out. The static helpers read a job's rows through a freshly made DatabaseController and
 * pull an element's text from a recorded request's XML body. analytics() polls the collector until
 * enough hits of one type arrive or ten seconds pass.
 */
#include "support/ClientRecorders.h"

#include "client/store/DatabaseController.h"
#include "peers/AnalyticsCollectorPeer.h"
#include "platform/appkit/UserNotifier.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMap>
#include <QThread>
#include <QXmlStreamReader>

void ClientRecorders::install() {
    // Each append takes mutex_, which the readers also hold while copying the lists.
    UserNotifier::defaultCenter().setRecorder([this](const UserNotifier::Record& record) {
        std::lock_guard lock(mutex_);
        notifications_ << record.notification.title + "|" + record.notification.informativeText;
    });
    Alerts::setRecorder([this](const Alert& alert) {
        std::lock_guard lock(mutex_);
        alerts_ << alert;
    });
}

void ClientRecorders::remove() {
    UserNotifier::defaultCenter().setRecorder({});
    Alerts::setRecorder({});
}

QStringList ClientRecorders::notifications() {
    // Waiting comes before the lock, so notifications delivered during the wait can still be
    // appended by the recorder.
    UserNotifier::defaultCenter().waitUntilDelivered();
    std::lock_guard lock(mutex_);
    return notifications_;
}

QStringList ClientRecorders::alertTexts() {
    std::lock_guard lock(mutex_);
    QStringList texts;
    for (const Alert& alert : alerts_) {
        texts << alert.messageText;
    }
    return texts;
}

std::optional<FileDetail> ClientRecorders::jobRow(const QString& uuid) {
    const std::vector<FileDetail> rows = DatabaseController().fetchFileDetails(uuid);
    // Only the first row is returned when the uuid has several.
    return rows.empty() ? std::nullopt : std::optional<FileDetail>(rows.front());
}

QStringList ClientRecorders::trackingWords(const QString& uuid) {
    QStringList words;
    for (const FileTracking& row : DatabaseController().fetchFileTracking(uuid)) {
        words << row.file_status;
    }
    return words;
}

QString ClientRecorders::field(const QJsonObject& request, const QString& name) {
    QXmlStreamReader reader(request.value(QStringLiteral("body")).toString());
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name) {
            return reader.readElementText();
        }
    }
    // Empty when no element has that name, and also when the body is missing or not readable XML,
    // since the reader stops at an error.
    return QString();
}

QStringList ClientRecorders::analytics(const AnalyticsCollectorPeer& collector, const QString& type,
                                       int atLeast) {
    // Hits of other types reach the collector too and in any order, so wait for the hits of
    // this type themselves.
    QDeadlineTimer deadline(10000);
    for (;;) {
        // Rebuilt from every recorded request on each pass, so the count is a total, not the hits
        // new since the last pass.
        QStringList hits;
        for (const AnalyticsCollectorPeer::Request& request : collector.requests()) {
            QMap<QString, QString> form;
            // Repeated form names keep their last value.
            for (const auto& [name, value] : request.form) {
                form.insert(name, value);
            }
            if (form.value(QStringLiteral("t")) != type) {
                continue;
            }
            // For example t=event, ec=a, ea=b, cd=c gives "a|b|c"; a missing field leaves its
            // piece empty.
            hits << (type == QLatin1String("exception") ? form.value(QStringLiteral("exd")) + "|" +
                                                              form.value(QStringLiteral("exf"))
                                                        : form.value(QStringLiteral("ec")) + "|" +
                                                              form.value(QStringLiteral("ea"))) +
                        "|" + form.value(QStringLiteral("cd"));
        }
        // At the deadline whatever was found is returned, even if that is fewer than atLeast.
        if (hits.size() >= atLeast || deadline.hasExpired()) {
            return hits;
        }
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QThread::msleep(20);
    }
}
