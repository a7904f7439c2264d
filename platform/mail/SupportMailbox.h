#pragma once

#include <QString>

// The operator's support mailbox that the client's and the utility's support mails go to: the
// user default "supportMailAddress", else "support@quor.example".
class SupportMailbox {
public:
    static QString address();
};
