#pragma once

#include <QString>

#include <functional>

class MailComposer;
struct OutgoingMessage;

// The operator's support mailbox that the client's and the utility's support mails go to: the
// user default "supportMailAddress", else "support@quor.example".
class SupportMailbox {
public:
    static QString address();
    // The body both support mails carry.
    static QString bodyText();

    // Addresses the message to the mailbox, lets `attach` add the attachments while the
    // composer reports no error, and hands the draft to the mail program; the draft's path,
    // or an empty text. When no mail program takes the draft, its folder is offered to the
    // desktop and the user is told where the draft is; `mailProgramOpened` says whether a mail
    // program took it.
    static QString draft(MailComposer& composer, OutgoingMessage& message,
                         const std::function<void()>& attach, bool* mailProgramOpened = nullptr);
};
