#include "platform/mail/SupportMailbox.h"

#include "platform/mail/MailComposer.h"

#include "platform/foundation/UserDefaults.h"

QString SupportMailbox::address() {
    const QString configured = UserDefaults::string(QStringLiteral("supportMailAddress")).trimmed();
    return configured.isEmpty() ? QStringLiteral("support@quor.example") : configured;
}

QString SupportMailbox::bodyText() {
    return QStringLiteral("Team,\n    Please check the attachment to resolve my issue ");
}

QString SupportMailbox::draft(MailComposer& composer, OutgoingMessage& message,
                              const std::function<void()>& attach) {
    if (!composer.hasLastError()) {
        composer.addToRecipient(message, address());
        if (!composer.hasLastError()) {
            attach();
        }
    }
    return composer.present(message);
}
