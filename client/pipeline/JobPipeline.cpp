#include "client/pipeline/JobPipeline.h"

#include "client/pipeline/PipelineHost.h"
#include "client/state/AuthReply.h"
#include "client/state/BundleConfig.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobRetryWatch.h"
#include "client/state/JobSettings.h"
#include "client/store/DatabaseController.h"
#include "client/store/DocumentNames.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Logger.h"
#include "platform/net/SoapRequest.h"

#include <QFileInfo>

#include <algorithm>

namespace {

void retrying(PipelineHost& host, const QString& rowReason, const QString& why, const QString& when,
              bool tellAnyway) {
    const QString uuid = CurrentJob::shared().currentUuid.get();
    JobRetryWatch::markRetrying(uuid, rowReason);
    Logger::log(QStringLiteral("JobPipeline:: job %1 not through yet; the retry of unfinished "
                               "jobs sends it again")
                    .arg(uuid));
    const bool tell =
        tellAnyway ? JobRetryWatch::takeRetryToTell(uuid) : JobRetryWatch::takeOnTheWayShown(uuid);
    if (!tell) {
        return;
    }
    QString document = JobSettings::shared().docName.get();
    if (document.trimmed().isEmpty()) {
        document = QFileInfo(CurrentJob::shared().currentFilePath.get()).fileName();
    }
    host.showNotification(QStringLiteral("Not sent yet"),
                          JobPipeline::notSentYetText(document, why, when));
}

} // namespace

void JobPipeline::goesOnRetrying(PipelineHost& host, const QString& rowReason, const QString& why) {
    retrying(host, rowReason, why, QStringLiteral("Quor sends it on its own as soon as it can."),
             false);
}

void JobPipeline::goesOnRetryingTold(PipelineHost& host, const QString& rowReason,
                                     const QString& why, const QString& when) {
    retrying(host, rowReason, why, when, true);
}

QString JobPipeline::notSentYetText(const QString& document, const QString& why,
                                    const QString& when) {
    return why.isEmpty()
               ? QStringLiteral("\u201c%1\u201d is not sent yet. %2").arg(document, when)
               : QStringLiteral("\u201c%1\u201d is not sent yet: %2 %3").arg(document, why, when);
}

QString JobPipeline::canceledText(const QStringList& documents) {
    QStringList named;
    for (const QString& document : documents) {
        if (!document.trimmed().isEmpty()) {
            named << document.trimmed();
        }
    }
    if (named.isEmpty()) {
        return QStringLiteral("Your print job is canceled");
    }
    if (named.size() == 1) {
        return QStringLiteral("Your print job \u201c%1\u201d is canceled").arg(named.first());
    }
    return QStringLiteral("Your %1 print jobs are canceled: %2")
        .arg(named.size())
        .arg(DocumentNames::quotedList(named));
}

void JobPipeline::tellCanceled(PipelineHost& host, const QString& title) {
    host.showNotification(title, canceledText({JobSettings::shared().docName.get()}));
}

void JobPipeline::tellStoreRefusal() {
    static std::atomic<bool> told{false};
    if (told.exchange(true)) {
        return;
    }
    const QString document = JobSettings::shared().docName.get().trimmed();
    PipelineHost::shared()->showNotification(
        QStringLiteral("Upload paused"),
        QStringLiteral("\u201c%1\u201d is kept on this computer and sent at the next start: its "
                       "progress cannot be saved now.")
            .arg(document.isEmpty() ? QStringLiteral("Your document") : document));
}

void JobPipeline::track(DatabaseController& store, const QString& state, const QString& word,
                        const QString& percentage) {
    const QString uuid = CurrentJob::shared().currentUuid.get();
    if (uuid.isEmpty()) {
        // Work without a job in flight (a sign-in alone) has no job to record a step of.
        return;
    }
    store.insertFileTrackingEntry(AuthReply::shared().fileId.load(), state, word, uuid, percentage);
}

void JobPipeline::track(const QString& state, const QString& word, const QString& percentage) {
    DatabaseController store;
    track(store, state, word, percentage);
}

int JobPipeline::configuredTries() {
    return std::max(1, BundleConfig::shared().maxTriesForUploading.get().trimmed().toInt());
}

void JobPipeline::delayRetry() {
    const QString text = BundleConfig::shared().timeDelayForRetriesInSec.get();
    const int seconds = text.isNull() ? 1 : text.trimmed().toInt();
    if (seconds > 0) {
        Clock::sleepFor(seconds * 1000);
    }
}

QString JobPipeline::awaitReply(SoapRequest& request, const std::atomic<bool>& replied,
                                const QString& failure, const QString& url) {
    if (!replied.load()) {
        request.waitForReply([&replied] { return replied.load(); });
    }
    if (!replied.load()) {
        return QStringLiteral("no reply from %1").arg(url);
    }
    return failure.isEmpty() ? QString() : failure;
}
