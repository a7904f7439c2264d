/*
 * Stages the support archives and drafts the support mail with them attached. sendMailwithLog
 * points quordirectory at the staging folder, then compressZipfile copies each archive from the
 * work folder into it and removeTheZipFile deletes the work-folder originals. The draft is written
 * through SupportMailbox::draft, whose callback runs addMailAttachment to attach the staged copies
 * and schedule the staging folder's removal. quordirectory is the state these steps share, so it
 * must be set before compressZipfile or addMailAttachment runs. Composer errors reach eventDidFail
 * as a modal alert.
 */
#include "support_utility/MailController.h"

#include "platform/appkit/Alerts.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/mail/StagingFolderRemoval.h"
#include "platform/mail/SupportMailbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A function-local static, so it is created on first use and shared by every MailController; the
// delayed removal, deleteQuorDirectory and the test delay all go through this one object.
StagingFolderRemoval& stagingRemoval() {
    static StagingFolderRemoval removal("MailController");
    return removal;
}

} // namespace

namespace utility {

// The leading slash lets each name be appended straight to a folder path, as removeTheZipFile
// does; attachmentOrder holds the same six names without it.
const QStringList& MailController::archiveNames() {
    static const QStringList names{
        QStringLiteral("/installLog.zip"),  QStringLiteral("/QuorBin.zip"),
        QStringLiteral("/QuorLog.zip"),     QStringLiteral("/FileTrackingSqlite.zip"),
        QStringLiteral("/QuorUtilLog.zip"), QStringLiteral("/PSFile.zip")};
    return names;
}

// Both staging and attaching walk this list, so attachments are added in this order, starting with
// QuorUtilLog.zip.
const QStringList& MailController::attachmentOrder() {
    static const QStringList names{
        QStringLiteral("QuorUtilLog.zip"), QStringLiteral("installLog.zip"),
        QStringLiteral("QuorLog.zip"),     QStringLiteral("FileTrackingSqlite.zip"),
        QStringLiteral("QuorBin.zip"),     QStringLiteral("PSFile.zip")};
    return names;
}

void MailController::setDeleteDelayForTesting(int milliseconds) {
    stagingRemoval().setDelayForTesting(milliseconds);
}

void MailController::sendMailwithLog(const QString&, const QString&, const QString&) {
    ScopedTrace trace("MailController", "sendMailwithLog");
    // Set first because compressZipfile and addMailAttachment both build their paths from
    // quordirectory.
    quordirectory = Folders::utilityStagingFolder();
    compressZipfile();

    MailComposer composer(Folders::utilityDraftFolder());
    composer.setErrorHandler([this](const QString& description) { eventDidFail(description); });
    OutgoingMessage message;
    message.subject = QStringLiteral("Quor Print App configuration information and logs");
    message.content = SupportMailbox::bodyText();
    // The callback captures message and composer by reference, so addMailAttachment works on these
    // local objects while draft runs; draft also records whether a mail program took the draft.
    draftPath_ = SupportMailbox::draft(
        composer, message, [&] { addMailAttachment(message, composer); }, &mailProgramOpened_);
}

void MailController::compressZipfile() {
    ScopedTrace trace("MailController", "compressZipfile");
    // The archives hold the user's logs, job store and waiting jobs: the user's alone.
    if (!Folders::makePrivateFolder(quordirectory)) {
        Logger::log(QStringLiteral("Error: Create folder failed %1").arg(quordirectory));
    }
    const QString workFolder = Folders::utilityWorkFolder();
    for (const QString& name : attachmentOrder()) {
        const QString source = workFolder + QLatin1Char('/') + name;
        const QString staged = quordirectory + QLatin1Char('/') + name;
        // A source that is missing is skipped silently, and an archive already staged is left as
        // it is rather than replaced by the work folder's copy.
        if (QFileInfo::exists(source) && !QFileInfo::exists(staged)) {
            if (!QFile::copy(source, staged)) {
                trace.log(QStringLiteral("could not stage %1").arg(name));
            }
        }
        // Applied to every staged archive, whether just copied or left from an earlier request,
        // giving owner read and write only.
        if (QFileInfo::exists(staged)) {
            QFile::setPermissions(staged, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    // The work-folder originals are removed after staging, whether or not each copy succeeded.
    removeTheZipFile();
}

void MailController::removeTheZipFile() {
    ScopedTrace trace("MailController", "removeTheZipFile");
    const QString workFolder = Folders::utilityWorkFolder();
    for (const QString& name : archiveNames()) {
        // Each remove result is ignored, so a name with no file behind it is simply passed over.
        QFile::remove(workFolder + name);
    }
}

void MailController::addMailAttachment(OutgoingMessage& message, MailComposer& composer) {
    ScopedTrace trace("MailController", "addMailAttachment");
    for (const QString& name : attachmentOrder()) {
        composer.addAttachment(message, quordirectory + QLatin1Char('/') + name);
    }
    // Scheduled only after every archive has been handed to the composer.
    stagingRemoval().schedule(quordirectory);
}

void MailController::eventDidFail(const QString& description) {
    ScopedTrace trace("MailController", "eventDidFail");
    // runModal blocks until the alert is acknowledged.
    Alerts::runModal(Alert::acknowledgement(QStringLiteral("Error"), description));
}

void MailController::deleteQuorDirectory() {
    // Removes at once, unlike the delayed removal that addMailAttachment schedules.
    stagingRemoval().removeNow(Folders::utilityStagingFolder());
}

} // namespace utility
