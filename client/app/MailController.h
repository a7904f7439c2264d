#pragma once

#include "platform/mail/MailComposer.h"

#include <QString>
#include <QVariantList>

// The client's support mail: stages gzipped copies of the log and the job store in the folder
// "QUOR" of the user's documents folder and drafts a mail to the support mailbox with both
// attached. The staging folder goes 15 seconds after the mail is drafted; the mail program
// attaches the copies the composer keeps with the draft. One instance per request, on the main
// thread.
class MailController {
public:
    MailController() = default;

    // None of the arguments is used: subject and content are the controller's own.
    void sendMailwithLog(const QString& log, const QString& fileIdForMail,
                         const QString& exceptionPlace, const QString& subject,
                         const QString& content);
    // Attaches the two archives, schedules the staging folder's removal and, when the mail
    // program reported no error, sends the analytics event.
    void addMailAttachment(OutgoingMessage& message, MailComposer& composer);
    // Stages and gzips the log and the job store.
    void compressZipfile();
    // Removes the staging folder with its contents; errors are ignored.
    static void deleteQuorDirectory();
    // The composer's error callback: an "Error" alert with the description.
    void eventDidFail(const QString& description);
    // Always true: nothing holds the application back.
    bool applicationShouldTerminate();
    void awakeFromNib();

    // The archives' names in the staging folder, in the order they are attached.
    static QString logArchiveName();
    static QString storeArchiveName();

    // The draft the last request wrote (null when none).
    QString draftPath() const { return draftPath_; }

    // How long the staging folder stays after a mail is drafted (15 s); tests shorten it, a
    // negative value puts the default back.
    static void setDeleteDelayForTesting(int milliseconds);

    QString quordirectory;
    QString file;
    QString usernameSession;
    QString logoutreport;
    QVariantList fetchedDetailsArray;
    QVariantList fetchedTrackArray;

private:
    QString draftPath_;
};
