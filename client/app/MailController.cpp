/*
 * Drafts the support mail. sendMailwithLog sets quordirectory and calls compressZipfile, which
 * stages copies of the job store and the log there, gzips each and removes the uncompressed
 * copies. It then builds the subject, body and sender, and SupportMailbox::draft runs
 * addMailAttachment as its callback to attach the archives. quordirectory is the state these calls
 * share, so compressZipfile and addMailAttachment rely on sendMailwithLog having set it. Removal
 * of the staging folder goes through one StagingFolderRemoval shared by every instance.
 */
#include "client/app/MailController.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/upload/CRUFile.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/mail/StagingFolderRemoval.h"
#include "platform/mail/SupportCopies.h"
#include "platform/mail/SupportMailbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr const char* kClass = "MailController";

// A single removal object for all controllers, so the test delay and deleteQuorDirectory act on
// the same schedule.
StagingFolderRemoval& stagingRemoval() {
    static StagingFolderRemoval removal(kClass);
    return removal;
}

// The staged copies. The log is staged under the lower-case name its archive carries, so the
// copy, the gzip step and the attachment all address one file on case-sensitive file systems.
const QString kStoreCopy = QStringLiteral("FileTracking.sqlite");
const QString kLogCopy = QStringLiteral("quor.log");

// An empty result is treated below as no signed-in user.
QString userNameSession() {
    return UserDefaults::string(QStringLiteral("usernameSession"));
}

} // namespace

QString MailController::logArchiveName() {
    return kLogCopy + QStringLiteral(".gz");
}

QString MailController::storeArchiveName() {
    return kStoreCopy + QStringLiteral(".gz");
}

void MailController::setDeleteDelayForTesting(int milliseconds) {
    stagingRemoval().setDelayForTesting(milliseconds);
}

// All five parameters are unnamed and ignored.
void MailController::sendMailwithLog(const QString&, const QString&, const QString&, const QString&,
                                     const QString&) {
    ScopedTrace trace(kClass, "sendMailwithLog");
    const QString userName = userNameSession();

    // This must be set before compressZipfile and the draft callback, which both build their paths
    // from it.
    quordirectory = Folders::clientMailStagingFolder();
    compressZipfile();

    OutgoingMessage message;
    // Without a user name the subject is generic and no sender is set. With one, the subject
    // starts with that name.
    message.subject = userName.isEmpty()
                          ? QStringLiteral("Added configuration information and logs")
                          : userName + QStringLiteral(" sent configuration information and logs");
    message.content = SupportMailbox::bodyText();
    if (!userName.isEmpty()) {
        message.sender = userName;
    }

    MailComposer composer(Folders::clientDraftFolder());
    composer.setErrorHandler([this](const QString& description) { eventDidFail(description); });
    // message is captured by reference, so the attachments land on the same message the draft is
    // written from.
    draftPath_ =
        SupportMailbox::draft(composer, message, [&] { addMailAttachment(message, composer); });
}

void MailController::compressZipfile() {
    ScopedTrace trace(kClass, "compressZipfile");
    // A failure is only logged: the copies below then fail, and the exists checks skip them.
    if (!Folders::makePrivateFolder(quordirectory)) {
        Logger::log(QStringLiteral("Error: Create folder failed %1").arg(quordirectory));
    }
    const QString storeCopy = quordirectory + QLatin1Char('/') + kStoreCopy;
    const QString logCopy = quordirectory + QLatin1Char('/') + kLogCopy;
    // A file already at that name is kept as it is and gzipped, not made again.
    if (!QFileInfo::exists(storeCopy)) {
        // The support archive's copy: no release code, credential or session of a job. Made on
        // the main thread, so a store another process holds is waited for briefly only.
        constexpr int kStoreWaitMs = 3000;
        QString why;
        if (!SupportCopies::storeCopy(Folders::jobStoreFile(), storeCopy, &why, kStoreWaitMs)) {
            Logger::log(QStringLiteral("MailController:: the job store is left out: %1").arg(why));
        }
    }
    if (!QFileInfo::exists(logCopy)) {
        // The copy's result is ignored. If it fails, no log archive is made, yet addMailAttachment
        // still attaches its path.
        QFile::copy(Folders::clientLogFile(), logCopy);
    }
    CRUFile compressor;
    // The log is compressed first, then the store, each only if its copy exists.
    for (const QString& copy : {logCopy, storeCopy}) {
        if (QFileInfo::exists(copy)) {
            compressor.compressLogFile(copy);
        }
    }
    // Only the archives stay in the staging folder.
    QFile::remove(logCopy);
    QFile::remove(storeCopy);
}

void MailController::addMailAttachment(OutgoingMessage& message, MailComposer& composer) {
    ScopedTrace trace(kClass, "addMailAttachment");
    // The log archive is attached without a check; the store archive only when it exists.
    composer.addAttachment(message, quordirectory + QLatin1Char('/') + logArchiveName());
    const QString storeArchive = quordirectory + QLatin1Char('/') + storeArchiveName();
    if (QFileInfo::exists(storeArchive)) {
        composer.addAttachment(message, storeArchive);
    }
    // The removal is scheduled whether or not the composer reported an error.
    stagingRemoval().schedule(quordirectory);
    // The analytics event is sent only when the mail program reported no error. The two fields
    // record the user and the text that were sent.
    if (!composer.hasLastError()) {
        usernameSession = userNameSession();
        logoutreport = QStringLiteral("%1 has drafted crash reported").arg(usernameSession);
        ViewNavigation().sendReportToGoogle(QStringLiteral("Submit Report Process"), logoutreport,
                                            QStringLiteral("Submit Report screen"));
    }
}

void MailController::deleteQuorDirectory() {
    // Uses the folder from Folders rather than quordirectory, so it works without an instance.
    stagingRemoval().removeNow(Folders::clientMailStagingFolder());
}

void MailController::eventDidFail(const QString& description) {
    ScopedTrace trace(kClass, "eventDidFail");
    // Modal: the main thread waits here until the alert is acknowledged.
    Alerts::runModal(Alert::acknowledgement(QStringLiteral("Error"), description));
}

bool MailController::applicationShouldTerminate() {
    ScopedTrace trace(kClass, "applicationShouldTerminate");
    return true;
}

void MailController::awakeFromNib() {
    ScopedTrace trace(kClass, "awakeFromNib");
}
