/*
 * Deletes a staging folder recursively, either at once or from an application-owned one-shot
 * timer, tracing under the caller's name.
 */
#include "platform/mail/StagingFolderRemoval.h"

#include "platform/foundation/ScopedTrace.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

void StagingFolderRemoval::schedule(const QString& folder) const {
    // Copied out so the lambda needs no this, which the timer may outlive.
    const char* className = className_;
    QTimer::singleShot(delayMs_.load(), QCoreApplication::instance(), [className, folder] {
        ScopedTrace trace(className, "deleteQuorDirectory");
        QDir(folder).removeRecursively();
    });
}

void StagingFolderRemoval::removeNow(const QString& folder) const {
    ScopedTrace trace(className_, "deleteQuorDirectory");
    QDir(folder).removeRecursively();
}
