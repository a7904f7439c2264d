#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// One outgoing support message as the composer builds it.
struct OutgoingMessage {
    QString subject;
    QString content;
    // Left empty, the draft carries no sender and the mail program fills in the user's own.
    QString sender;
    QStringList toRecipients;
    // Paths of the files to attach, in order.
    QStringList attachments;
};

// Drafts a support mail for the desktop's mail program. The draft is written as an RFC 5322
// message with MIME attachments (a ".eml" file marked unsent, which mail programs open as a
// draft) and the same message is handed to the mail program through `xdg-email` as an
// argument list. Errors are kept as the last error and reported to the error handler, the way
// a scripted mail program reports them to its delegate.
class MailComposer {
public:
    using ErrorHandler = std::function<void(const QString& description)>;
    // Starts the mail program; answers false with a description when it could not.
    using Launcher =
        std::function<bool(const QString& program, const QStringList& arguments, QString* error)>;

    // Drafts are written into `draftFolder` (made when missing).
    explicit MailComposer(QString draftFolder);

    void setErrorHandler(ErrorHandler handler);
    // Told, in place of the error handler, when the draft is written but no mail program
    // could take it: the draft is still the user's way to send the mail.
    using NoMailProgramHandler =
        std::function<void(const QString& draftPath, const QString& description)>;
    void setNoMailProgramHandler(NoMailProgramHandler handler);

    // The last error reported, empty when none.
    QString lastError() const { return lastError_; }
    bool hasLastError() const { return !lastError_.isEmpty(); }

    // Adds a recipient; an address that is not one plain address (no name, no line breaks, no
    // list) is refused as an error.
    bool addToRecipient(OutgoingMessage& message, const QString& address);
    // Adds a file to attach; a file that is missing or unreadable is refused as an error.
    bool addAttachment(OutgoingMessage& message, const QString& path);

    // Writes the draft and hands the message to the mail program. The mail program gets copies
    // of the attachments kept with the draft (in a private folder named as the draft without
    // ".eml"), since it may read them only when the user sends the mail. Answers the draft's
    // path, or a null text when the draft or the copies could not be written or the mail
    // program not started (with a no-mail-program handler set, the draft's path in that case
    // too; the draft then holds the only copy).
    QString present(const OutgoingMessage& message);

    // The message as the draft file holds it.
    static QByteArray draftText(const OutgoingMessage& message, const QDateTime& date,
                                const QByteArray& boundary);
    // The arguments given to the mail program.
    static QStringList mailProgramArguments(const OutgoingMessage& message);

    // The mail program ("xdg-email" unless the user default "mailProgram" names another).
    static QString mailProgram();
    // Tests record the hand-over instead of starting a mail program; an empty function puts
    // the real start back.
    static void setLauncherForTesting(Launcher launcher);

private:
    void fail(const QString& description);

    QString draftFolder_;
    QString lastError_;
    ErrorHandler errorHandler_;
    NoMailProgramHandler noMailProgramHandler_;
};
