#pragma once

#include "platform/mail/MailComposer.h"

#include <QString>
#include <QStringList>

// The utility's support mail: stages the six archives the collection script left in the work
// folder and drafts a mail to the support mailbox with them attached. The staging folder goes
// 15 seconds after the mail is drafted; the mail program attaches the copies the composer keeps
// with the draft.
// The support utility's own mail controller; its namespace keeps it apart from the client's
// class of the same name wherever both are linked into one program.
namespace utility {

class MailController {
public:
    MailController() = default;

    // The archive names, in the order the script's list holds them ("/installLog.zip", ...).
    static const QStringList& archiveNames();
    // The order in which the archives are staged and attached.
    static const QStringList& attachmentOrder();

    // The three texts are not used: subject and content are the utility's own.
    void sendMailwithLog(const QString& log, const QString& subject, const QString& content);
    void addMailAttachment(OutgoingMessage& message, MailComposer& composer);
    void compressZipfile();
    void removeTheZipFile();
    // The composer's error callback: an "Error" alert with the description.
    void eventDidFail(const QString& description);
    // Removes the staging folder with its contents; errors are ignored.
    static void deleteQuorDirectory();

    // The draft the last request wrote (null when none).
    QString draftPath() const { return draftPath_; }
    // Whether a mail program took the last draft.
    bool mailProgramOpened() const { return mailProgramOpened_; }

    // How long the staging folder stays after a mail is drafted (15 s); tests shorten it.
    static void setDeleteDelayForTesting(int milliseconds);

    QString quordirectory;
    QString file;
    QString usernameSession;
    QString logoutreport;

private:
    QString draftPath_;
    bool mailProgramOpened_ = false;
};

} // namespace utility
