#include "platform/mail/SupportMailbox.h"

#include "platform/mail/MailComposer.h"

#include "platform/appkit/Alerts.h"
#include "platform/appkit/UrlOpener.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString SupportMailbox::address() {
    const QString configured = UserDefaults::string(QStringLiteral("supportMailAddress")).trimmed();
    return configured.isEmpty() ? QStringLiteral("support@quor.example") : configured;
}

QString SupportMailbox::bodyText() {
    return QStringLiteral("Team,\n    Please check the attachment to resolve my issue ");
}

QString SupportMailbox::draft(MailComposer& composer, OutgoingMessage& message,
                              const std::function<void()>& attach, bool* mailProgramOpened) {
    bool opened = true;
    // Without a mail program the draft is the user's way to send the mail: they are told
    // where it is, and its folder is offered to the desktop. Whether a file manager really
    // shows it cannot be known here, so the text does not promise it.
    composer.setNoMailProgramHandler([&opened](const QString& draftPath, const QString&) {
        opened = false;
        const QString folder = QFileInfo(draftPath).absolutePath();
        UrlOpener::open(QUrl::fromLocalFile(folder));
        Alerts::runModal(Alert::acknowledgement(
            QStringLiteral("The support mail is saved as a draft"),
            QStringLiteral("No mail program could be opened on this computer. The mail, with "
                           "the logs attached, is saved as:\n%1\n\nSend this file from any "
                           "mail program or web mail to %2.")
                .arg(QDir::toNativeSeparators(draftPath), address())));
    });
    if (!composer.hasLastError()) {
        composer.addToRecipient(message, address());
        if (!composer.hasLastError()) {
            attach();
        }
    }
    const QString path = composer.present(message);
    composer.setNoMailProgramHandler({});
    if (mailProgramOpened != nullptr) {
        *mailProgramOpened = opened && !path.isEmpty();
    }
    return path;
}
