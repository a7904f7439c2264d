#include "platform/mail/SupportMailbox.h"

#include "platform/foundation/UserDefaults.h"

QString SupportMailbox::address() {
    const QString configured = UserDefaults::string(QStringLiteral("supportMailAddress")).trimmed();
    return configured.isEmpty() ? QStringLiteral("support@quor.example") : configured;
}
