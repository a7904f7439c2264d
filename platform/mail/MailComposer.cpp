#include "platform/mail/MailComposer.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex launcherMutex;
MailComposer::Launcher testLauncher;

const QByteArray kCrLf = "\r\n";

bool isPlainAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            return false;
        }
    }
    return true;
}

// A header value: plain when it is printable ASCII, else RFC 2047 encoded words of whole UTF-8
// characters, so no value can carry a line break into the header block.
QByteArray headerValue(const QString& text) {
    if (isPlainAscii(text)) {
        return text.toLatin1();
    }
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString character(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
            character += text.at(++i);
        }
        const QByteArray bytes = character.toUtf8();
        if (chunk.size() + bytes.size() > 45) {
            words.append("=?UTF-8?B?" + chunk.toBase64() + "?=");
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty()) {
        words.append("=?UTF-8?B?" + chunk.toBase64() + "?=");
    }
    return words.join(kCrLf + " ");
}

// Base64 in lines of 76 characters, as MIME asks.
QByteArray base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        out += encoded.mid(i, 76) + kCrLf;
    }
    return out;
}

// The file name parameters of an attachment: quoted when plain, RFC 2231 otherwise.
QByteArray fileNameParameter(const char* name, const QString& fileName) {
    const bool plain = isPlainAscii(fileName) && !fileName.contains(QLatin1Char('"')) &&
                       !fileName.contains(QLatin1Char('\\'));
    if (plain) {
        return QByteArray(name) + "=\"" + fileName.toLatin1() + "\"";
    }
    return QByteArray(name) + "*=UTF-8''" + fileName.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
}

// "$" would also match before a final line feed; \\z ends at the very end.
bool isPlainAddress(const QString& address) {
    static const QRegularExpression pattern(QStringLiteral(
        "\\A[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?\\z"));
    return pattern.match(address).hasMatch();
}

bool isControl(QChar c) {
    return c.category() == QChar::Other_Control || c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

bool holdsControl(const QString& text) {
    return std::any_of(text.begin(), text.end(), isControl);
}

// Control characters as blanks: a header value stays one line whatever it was given.
QString withoutControls(QString text) {
    for (QChar& c : text) {
        if (isControl(c)) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

bool startMailProgram(const QString& program, const QStringList& arguments, QString* error) {
    MailComposer::Launcher launcher;
    {
        std::lock_guard lock(launcherMutex);
        launcher = testLauncher;
    }
    if (launcher) {
        return launcher(program, arguments, error);
    }
    // xdg-email starts and then finds no program for mailto: links, so the desktop is asked
    // first whether it has one.
    if (QFileInfo(program).fileName() == QLatin1String("xdg-email")) {
        QProcess query;
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                 QStringLiteral("x-scheme-handler/mailto")});
        if (query.waitForStarted(3000)) {
            if (!query.waitForFinished(3000)) {
                query.kill();
                query.waitForFinished();
            } else if (query.readAllStandardOutput().trimmed().isEmpty()) {
                *error = QStringLiteral("No mail program is set up on this computer.");
                return false;
            }
        }
    }
    // The mail program outlives the request: it gets standard streams of its own, never the
    // caller's standard error, which is the caller's log.
    QProcess mailProgram;
    mailProgram.setProgram(program);
    mailProgram.setArguments(arguments);
    mailProgram.setStandardInputFile(QProcess::nullDevice());
    mailProgram.setStandardOutputFile(QProcess::nullDevice());
    mailProgram.setStandardErrorFile(QProcess::nullDevice());
    if (!mailProgram.startDetached()) {
        *error = QStringLiteral("The mail program \"%1\" could not be started.").arg(program);
        return false;
    }
    return true;
}

// Copies the attachments into `folder` (made private), so the mail program finds them when it
// reads them, which may be only when the user sends the mail. Their paths, in order, or an
// empty list and the reason.
QStringList keepAttachments(const QStringList& attachments, const QString& folder, QString* error) {
    if (!Folders::makePrivateFolder(folder)) {
        *error =
            QStringLiteral("The folder \"%1\" for the attachments could not be made.").arg(folder);
        return {};
    }
    QStringList kept;
    for (const QString& path : attachments) {
        const QString fileName = QFileInfo(path).fileName();
        QString target = folder + QLatin1Char('/') + fileName;
        // Two attachments of one name stay apart.
        if (QFileInfo::exists(target)) {
            target = folder + QStringLiteral("/%1-%2").arg(kept.size() + 1).arg(fileName);
        }
        if (!QFile::copy(path, target) ||
            !QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            *error = QStringLiteral("The attachment \"%1\" could not be kept with the draft.")
                         .arg(fileName);
            QDir(folder).removeRecursively();
            return {};
        }
        kept.append(target);
    }
    return kept;
}

} // namespace

MailComposer::MailComposer(QString draftFolder) : draftFolder_(std::move(draftFolder)) {}

void MailComposer::setErrorHandler(ErrorHandler handler) {
    errorHandler_ = std::move(handler);
}

void MailComposer::setNoMailProgramHandler(NoMailProgramHandler handler) {
    noMailProgramHandler_ = std::move(handler);
}

void MailComposer::fail(const QString& description) {
    lastError_ = description;
    Logger::log(QStringLiteral("MailComposer:: error: %1").arg(description));
    if (errorHandler_) {
        errorHandler_(description);
    }
}

bool MailComposer::addToRecipient(OutgoingMessage& message, const QString& address) {
    ScopedTrace trace("MailComposer", "addToRecipient");
    if (!isPlainAddress(address)) {
        fail(QStringLiteral("The recipient \"%1\" is not a valid e-mail address.")
                 .arg(QString(address).replace(QRegularExpression(QStringLiteral("[\\r\\n]")),
                                               QStringLiteral(" "))));
        return false;
    }
    message.toRecipients.append(address);
    return true;
}

bool MailComposer::addAttachment(OutgoingMessage& message, const QString& path) {
    ScopedTrace trace("MailComposer", "addAttachment");
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        fail(QStringLiteral("The attachment \"%1\" could not be found.").arg(info.fileName()));
        return false;
    }
    message.attachments.append(info.absoluteFilePath());
    return true;
}

QByteArray MailComposer::draftText(const OutgoingMessage& message, const QDateTime& date,
                                   const QByteArray& boundary) {
    QByteArray out;
    // The zone as a numeric offset, which RFC 5322 asks for.
    const int offset = date.offsetFromUtc();
    out += "Date: " +
           QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1() +
           QStringLiteral("%1%2%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
               .arg((std::abs(offset) % 3600) / 60, 2, 10, QLatin1Char('0'))
               .toLatin1() +
           kCrLf;
    if (!message.sender.isEmpty() && isPlainAddress(message.sender)) {
        out += "From: " + message.sender.toLatin1() + kCrLf;
    }
    QList<QByteArray> recipients;
    for (const QString& address : message.toRecipients) {
        if (isPlainAddress(address)) {
            recipients.append(address.toLatin1());
        }
    }
    if (!recipients.isEmpty()) {
        out += "To: " + recipients.join(", ") + kCrLf;
    }
    out += "Subject: " + headerValue(withoutControls(message.subject)) + kCrLf;
    out += "X-Unsent: 1" + kCrLf;
    out += "MIME-Version: 1.0" + kCrLf;
    // Parameters go on continuation lines, so no header line grows past what MIME allows.
    out += "Content-Type: multipart/mixed;" + kCrLf + " boundary=\"" + boundary + "\"" + kCrLf;
    out += kCrLf;
    out += "--" + boundary + kCrLf;
    out += "Content-Type: text/plain; charset=UTF-8" + kCrLf;
    out += "Content-Transfer-Encoding: base64" + kCrLf + kCrLf;
    out += base64Lines(message.content.toUtf8());
    const QMimeDatabase mimeTypes;
    for (const QString& path : message.attachments) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString fileName = QFileInfo(path).fileName();
        const QString type = mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
        out += "--" + boundary + kCrLf;
        out +=
            "Content-Type: " + type.toLatin1() + "; " + fileNameParameter("name", fileName) + kCrLf;
        out +=
            "Content-Disposition: attachment; " + fileNameParameter("filename", fileName) + kCrLf;
        out += "Content-Transfer-Encoding: base64" + kCrLf + kCrLf;
        out += base64Lines(file.readAll());
    }
    out += "--" + boundary + "--" + kCrLf;
    return out;
}

QStringList MailComposer::mailProgramArguments(const OutgoingMessage& message) {
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"),
                          withoutControls(message.subject), QStringLiteral("--body"),
                          message.content};
    for (const QString& path : message.attachments) {
        arguments << QStringLiteral("--attach") << path;
    }
    for (const QString& address : message.toRecipients) {
        if (isPlainAddress(address)) {
            arguments << QStringLiteral("mailto:") + address;
        }
    }
    return arguments;
}

QString MailComposer::mailProgram() {
    const QString configured = UserDefaults::string(QStringLiteral("mailProgram"));
    return configured.isEmpty() ? QStringLiteral("xdg-email") : configured;
}

void MailComposer::setLauncherForTesting(Launcher launcher) {
    std::lock_guard lock(launcherMutex);
    testLauncher = std::move(launcher);
}

QString MailComposer::present(const OutgoingMessage& message) {
    ScopedTrace trace("MailComposer", "present");
    if (holdsControl(message.subject) || holdsControl(message.sender) ||
        std::any_of(message.toRecipients.begin(), message.toRecipients.end(), holdsControl)) {
        fail(QStringLiteral("The mail cannot be drafted: its subject, sender or a recipient holds "
                            "a control character."));
        return {};
    }
    // The folder lists the user's support mails and holds their logs: the user's alone.
    if (!Folders::makePrivateFolder(draftFolder_)) {
        fail(QStringLiteral("The draft folder \"%1\" could not be made.").arg(draftFolder_));
        return {};
    }
    // A boundary no attachment can contain: base64 text never holds "=_".
    const QByteArray boundary = "=_quor_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    const QDateTime now = QDateTime::currentDateTime();
    const QString path = draftFolder_ + QStringLiteral("/SupportMail-%1-%2.eml")
                                            .arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")))
                                            .arg(QRandomGenerator::global()->bounded(100000), 5, 10,
                                                 QLatin1Char('0'));
    // The mail program is handed copies that live beside the draft, in a folder of the draft's
    // name: the staged files go a few seconds after drafting, the mail may be sent much later.
    OutgoingMessage handedOver = message;
    const QString attachmentFolder = path.chopped(QStringLiteral(".eml").size());
    QString error;
    if (!message.attachments.isEmpty()) {
        handedOver.attachments = keepAttachments(message.attachments, attachmentFolder, &error);
        if (handedOver.attachments.isEmpty()) {
            fail(error);
            return {};
        }
    }
    QSaveFile draft(path);
    // The draft carries the user's logs: readable by the user alone.
    if (!draft.open(QIODevice::WriteOnly) ||
        !draft.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        draft.write(draftText(message, now, boundary)) < 0 || !draft.commit()) {
        QDir(attachmentFolder).removeRecursively();
        fail(QStringLiteral("The draft \"%1\" could not be written.").arg(path));
        return {};
    }
    trace.log(QStringLiteral("draft written to %1").arg(path));
    if (!startMailProgram(mailProgram(), mailProgramArguments(handedOver), &error)) {
        // No mail program holds the copies; the draft carries the attachments itself.
        QDir(attachmentFolder).removeRecursively();
        if (!noMailProgramHandler_) {
            fail(error);
            return {};
        }
        lastError_ = error;
        Logger::log(QStringLiteral("MailComposer:: no mail program took the draft: %1").arg(error));
        noMailProgramHandler_(path, error);
    }
    return path;
}
