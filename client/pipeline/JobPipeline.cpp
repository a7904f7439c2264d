#include "client/pipeline/JobPipeline.h"

#include "client/state/AuthReply.h"
#include "client/state/BundleConfig.h"
#include "client/state/CurrentJob.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Clock.h"
#include "platform/net/SoapRequest.h"

#include <algorithm>

QString JobPipeline::uploadFailedText() {
    return QStringLiteral(
        "Upload failed. Please try again, or contact our support if it continues to fail.");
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
