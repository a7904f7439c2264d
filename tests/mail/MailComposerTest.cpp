/*
 * Tests for MailComposer, which turns an OutgoingMessage into a draft file, keeps copies of its
 * attachments in a folder beside the draft and hands the message to a mail program. The fixture
 * swaps the launcher for a lambda that records each program and argument list and fails with
 * launchError when that text is set. TearDown puts the real launcher back. Most tests read the
 * result back through MailDraft, either from the written file or from the static draftText, and
 * check its headers, line form, permissions and the refusal of control characters. One test runs a
 * real script to see which standard error the launched program gets.
 */
#include "platform/mail/MailComposer.h"
#include "mail/MailDraft.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/mail/SupportMailbox.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimeZone>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One recorded launcher call; launches keeps them in call order.
struct Launch {
    QString program;
    QStringList arguments;
};

class MailComposerTest : public ::testing::Test {
protected:
    // A non-empty launchError makes the stub write it to *error and return false, which drives the
    // composer's launch-failure path.
    void SetUp() override {
        MailComposer::setLauncherForTesting(
            [this](const QString& program, const QStringList& arguments, QString* error) {
                launches.append({program, arguments});
                if (!launchError.isEmpty()) {
                    *error = launchError;
                    return false;
                }
                return true;
            });
    }
    // An empty launcher means the real one, so a stub from this fixture never leaks into later
    // tests.
    void TearDown() override { MailComposer::setLauncherForTesting({}); }

    // Returns the written path for use as an attachment source; a name with a slash, as
    // "one/a.log", lands in a subfolder of files.
    QString file(const QString& name, const QByteArray& content) {
        const QString path = env.home() + QStringLiteral("/files/") + name;
        TestEnvironment::writeFile(path, content);
        return path;
    }

    TestEnvironment env;
    QList<Launch> launches;
    QString launchError;
};

TEST_F(MailComposerTest, DraftHoldsRecipientSubjectTextAndAttachmentsInOrder) {
    MailComposer composer(env.home() + QStringLiteral("/drafts"));
    OutgoingMessage message{
        QStringLiteral("Logs"), QStringLiteral("Team,\n    see attached "), {}, {}, {}};
    QByteArray binary;
    // Because 7 is odd, the first 256 values of i*7 % 256 are all different, so every byte value 0
    // to 255 occurs (i = 37 gives 259 % 256 = 3). That makes the zip attachment a real binary
    // round trip.
    for (int i = 0; i < 5000; ++i) {
        binary.append(char(i * 7 % 256));
    }
    ASSERT_TRUE(composer.addToRecipient(message, QStringLiteral("support@quor.example")));
    ASSERT_TRUE(composer.addAttachment(message, file(QStringLiteral("b.zip"), binary)));
    ASSERT_TRUE(composer.addAttachment(message, file(QStringLiteral("a.log"), "line\n")));

    // Writes the draft, then launches; on success it returns the draft path and lastError stays
    // unset.
    const QString path = composer.present(message);
    ASSERT_FALSE(path.isEmpty()) << composer.lastError().toStdString();
    EXPECT_FALSE(composer.hasLastError());
    const auto permissions = QFileInfo(path).permissions();
    EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The draft holds the user's mail, so neither group nor others may read it.
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther));

    const MailDraft draft = MailDraft::readFile(path);
    ASSERT_TRUE(draft.valid);
    EXPECT_EQ(draft.headers.value("to"), "support@quor.example");
    EXPECT_EQ(draft.headers.value("subject"), "Logs");
    EXPECT_FALSE(draft.headers.contains("from"));
    EXPECT_EQ(draft.headers.value("x-unsent"), "1");
    EXPECT_EQ(draft.headers.value("mime-version"), "1.0");
    EXPECT_TRUE(draft.headers.contains("date"));
    EXPECT_EQ(draft.text, QStringLiteral("Team,\n    see attached "));
    ASSERT_EQ(draft.attachments.size(), 2);
    EXPECT_EQ(draft.attachments[0].fileName, QStringLiteral("b.zip"));
    EXPECT_EQ(draft.attachments[0].data, binary);
    EXPECT_TRUE(draft.attachments[0].headers.value("content-type").startsWith("application/zip"));
    EXPECT_EQ(draft.attachments[1].fileName, QStringLiteral("a.log"));
    EXPECT_EQ(draft.attachments[1].data, QByteArray("line\n"));

    // Every line ends in CRLF and stays within the 78 characters MIME recommends.
    for (const QByteArray& line : draft.raw.split('\n')) {
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.endsWith('\r'));
            EXPECT_LE(line.size(), 79);
        }
    }

    ASSERT_EQ(launches.size(), 1);
    EXPECT_EQ(launches[0].program, QStringLiteral("xdg-email"));
    // The copies sit in the folder named by the draft path less its last four characters, in the
    // order they were added. The mailto address comes last.
    EXPECT_EQ(launches[0].arguments,
              (QStringList{"--utf8", "--subject", "Logs", "--body", "Team,\n    see attached ",
                           "--attach", path.chopped(4) + "/b.zip", "--attach",
                           path.chopped(4) + "/a.log", "mailto:support@quor.example"}));
    EXPECT_EQ(TestEnvironment::readFile(path.chopped(4) + "/b.zip"), binary);
}

TEST_F(MailComposerTest, TheDraftFolderIsTheUsersAlone) {
    const QString folder = env.home() + QStringLiteral("/drafts");
    MailComposer composer(folder);
    OutgoingMessage message{QStringLiteral("Logs"), QStringLiteral("Team"), {}, {}, {}};
    ASSERT_TRUE(composer.addToRecipient(message, QStringLiteral("support@quor.example")));
    ASSERT_TRUE(composer.addAttachment(message, file(QStringLiteral("a.log"), "line\n")));
    ASSERT_FALSE(composer.present(message).isEmpty()) << composer.lastError().toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // Only the owner bits rwx may be set on the drafts folder itself, not just on the draft.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The mail program is handed copies kept with the draft; two attachments of one name stay apart
// there.
TEST_F(MailComposerTest, KeptCopiesOfTwoAttachmentsOfOneNameStayApart) {
    MailComposer composer(env.home() + QStringLiteral("/drafts"));
    OutgoingMessage message{QStringLiteral("Logs"), QStringLiteral("see attached"), {}, {}, {}};
    ASSERT_TRUE(composer.addAttachment(message, file(QStringLiteral("one/a.log"), "first\n")));
    ASSERT_TRUE(composer.addAttachment(message, file(QStringLiteral("two/a.log"), "second\n")));
    const QString path = composer.present(message);
    ASSERT_FALSE(path.isEmpty()) << composer.lastError().toStdString();
    ASSERT_EQ(launches.size(), 1);
    const QStringList attached = MailDraft::attachedPaths(launches[0].arguments);
    // The second "a.log" gets the prefix "2-" in the kept folder, so it cannot overwrite the
    // first.
    EXPECT_EQ(attached, (QStringList{path.chopped(4) + "/a.log", path.chopped(4) + "/2-a.log"}));
    EXPECT_EQ(TestEnvironment::readFile(attached.value(0)), QByteArray("first\n"));
    EXPECT_EQ(TestEnvironment::readFile(attached.value(1)), QByteArray("second\n"));
}

TEST_F(MailComposerTest, HeaderTextsCannotAddHeaderLines) {
    MailComposer composer(env.home() + QStringLiteral("/drafts"));
    QStringList errors;
    composer.setErrorHandler([&](const QString& error) { errors.append(error); });
    // CR LF in the subject must not open a new header. The expected oneLine shows each of CR and
    // LF turned into a space: "Grüße\r\nBcc" becomes "Grüße  Bcc".
    const QString subject = QStringLiteral("Grüße\r\nBcc: evil@example.com $(rm -rf ~)");
    OutgoingMessage message{
        subject, QStringLiteral("x"), QStringLiteral("me@quor.example"), {}, {}};

    // Four refusals: a CR LF, the display-name form, a list of two addresses and an empty string.
    // Each one calls the error handler once, hence 4 errors.
    for (const QString& bad : {QStringLiteral("a@b.example\r\nBcc: evil@example.com"),
                               QStringLiteral("Someone <a@b.example>"),
                               QStringLiteral("a@b.example, c@d.example"), QString()}) {
        EXPECT_FALSE(composer.addToRecipient(message, bad)) << bad.toStdString();
    }
    EXPECT_EQ(errors.size(), 4);
    EXPECT_TRUE(composer.hasLastError());
    EXPECT_TRUE(message.toRecipients.isEmpty());

    // draftText is static and writes no file, so the header block can be checked without calling
    // present; "=_b" is the boundary passed in.
    const MailDraft draft =
        MailDraft::read(MailComposer::draftText(message, QDateTime::currentDateTime(), "=_b"));
    ASSERT_TRUE(draft.valid);
    EXPECT_FALSE(draft.headerBlock.contains("\nBcc"));
    EXPECT_FALSE(draft.headers.contains("bcc"));
    const QString oneLine = QStringLiteral("Grüße  Bcc: evil@example.com $(rm -rf ~)");
    // The subject holds non-ASCII letters, so it is compared after header decoding.
    EXPECT_EQ(MailDraft::decodeHeader(draft.headers.value("subject")), oneLine);
    EXPECT_EQ(draft.headers.value("from"), "me@quor.example");
    // The subject reaches the mail program as one argument, on one line.
    EXPECT_EQ(MailComposer::mailProgramArguments(message).at(2), oneLine);
}

TEST_F(MailComposerTest, ControlCharactersInAddressesAndHeadersAreRefused) {
    MailComposer composer(env.home() + QStringLiteral("/drafts"));
    QStringList errors;
    composer.setErrorHandler([&](const QString& error) { errors.append(error); });
    OutgoingMessage message{QStringLiteral("Logs"), QStringLiteral("x"), {}, {}, {}};
    // The five texts carry LF, CR, tab, NUL and U+2028 line separator; each must leave
    // toRecipients empty.
    for (const QString& bad :
         {QStringLiteral("x@y\n"), QStringLiteral("x@y\r"), QStringLiteral("x@y\t"),
          QStringLiteral("x\u0000@y"), QStringLiteral("x@y\u2028")}) {
        EXPECT_FALSE(composer.addToRecipient(message, bad)) << bad.toStdString();
    }
    EXPECT_TRUE(message.toRecipients.isEmpty());
    ASSERT_TRUE(composer.addToRecipient(message, QStringLiteral("help@quor.example")));

    // A sender or subject with a control character: no draft, no mail program, an error.
    struct Case {
        QString sender;
        QString subject;
    } cases[] = {{QStringLiteral("x@y\n"), QStringLiteral("Logs")},
                 {QString(), QStringLiteral("Logs\r\nBcc: evil@example.com")},
                 {QString(), QStringLiteral("Logs\u0085")}};
    for (const Case& c : cases) {
        // Each case starts from the message with a valid recipient, so only the sender or subject
        // is bad.
        OutgoingMessage bad = message;
        bad.sender = c.sender;
        bad.subject = c.subject;
        // present returns a null string. draftText still builds text, but no raw line break may
        // end the sender header and no bcc header may appear.
        EXPECT_TRUE(composer.present(bad).isNull()) << c.subject.toStdString();
        const MailDraft draft =
            MailDraft::read(MailComposer::draftText(bad, QDateTime::currentDateTime(), "=_b"));
        EXPECT_FALSE(draft.headerBlock.contains("x@y\n\r\n"));
        EXPECT_FALSE(draft.headers.contains("bcc"));
    }
    EXPECT_TRUE(launches.isEmpty());
    // Five refused recipients plus three refused presents.
    EXPECT_EQ(errors.size(), 5 + 3);
    // The drafts folder may be missing or empty, but it must not hold a draft.
    EXPECT_FALSE(QDir(env.home() + QStringLiteral("/drafts")).exists() &&
                 !QDir(env.home() + QStringLiteral("/drafts")).isEmpty());
}

TEST_F(MailComposerTest, DateCarriesANumericZone) {
    // The offset is -(3*3600 + 30*60) = -12600 s, which is minus 3 h 30 min, so the header must
    // read "-0330".
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone(-(3 * 3600 + 30 * 60)));
    // A default-constructed message is enough for the Date header.
    const MailDraft draft = MailDraft::read(MailComposer::draftText({}, when, "=_b"));
    EXPECT_EQ(draft.headers.value("date"), "Wed, 04 Mar 2026 05:06:07 -0330");
}

TEST_F(MailComposerTest, FailuresAreReportedAndLeaveNoMailProgramRunning) {
    QStringList errors;
    {
        MailComposer composer(env.home() + QStringLiteral("/drafts"));
        composer.setErrorHandler([&](const QString& error) { errors.append(error); });
        OutgoingMessage message;
        // A missing source file adds no attachment, and the error names the file.
        EXPECT_FALSE(composer.addAttachment(message, env.home() + QStringLiteral("/missing.zip")));
        EXPECT_TRUE(message.attachments.isEmpty());
        EXPECT_TRUE(composer.lastError().contains(QStringLiteral("missing.zip")));
    }
    {
        // The draft folder cannot be made: a file stands in its way.
        TestEnvironment::writeFile(env.home() + QStringLiteral("/blocked"), "x");
        MailComposer composer(env.home() + QStringLiteral("/blocked/drafts"));
        composer.setErrorHandler([&](const QString& error) { errors.append(error); });
        // Making the folder fails before any launch, so launches stays empty.
        EXPECT_TRUE(composer.present(OutgoingMessage{}).isNull());
        EXPECT_TRUE(launches.isEmpty());
    }
    {
        launchError = QStringLiteral("no mail program");
        MailComposer composer(env.home() + QStringLiteral("/drafts"));
        composer.setErrorHandler([&](const QString& error) { errors.append(error); });
        // The launcher's error text becomes lastError word for word.
        EXPECT_TRUE(composer.present(OutgoingMessage{}).isNull());
        EXPECT_EQ(composer.lastError(), QStringLiteral("no mail program"));
    }
    // One handler call per failed step: the missing attachment, the blocked folder and the failed
    // launch.
    EXPECT_EQ(errors.size(), 3);
}

TEST_F(MailComposerTest, TheMailProgramDoesNotWriteIntoTheClientsLog) {
    // The client's standard error is its log; the mail program, which outlives the request and
    // writes what it likes to its standard error, gets a standard error of its own.
    MailComposer::setLauncherForTesting({});
    // The script reads its fd 2 target from /proc into "$0.tmp", then moves it to the report path.
    // A rename makes the report appear whole, so the poll below never reads it half-written.
    const QString report = env.home() + QStringLiteral("/stderr-of-mail-program");
    const QString program =
        file(QStringLiteral("mail-program"), "#!/bin/sh\nreadlink /proc/$$/fd/2 > \"$0.tmp\"\n"
                                             "mv \"$0.tmp\" " +
                                                 report.toUtf8() + "\n");
    ::chmod(QFile::encodeName(program).constData(), 0700);
    // Points the real launcher at the script.
    UserDefaults::setValue(QStringLiteral("mailProgram"), program);
    const QString log = env.home() + QStringLiteral("/client.log");
    // Standard error is sent to the log file only around present, and the saved descriptor
    // restores it afterwards.
    const int logFd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(logFd, 0);
    const int savedStderr = ::dup(STDERR_FILENO);
    ::dup2(logFd, STDERR_FILENO);
    ::close(logFd);
    MailComposer composer(env.home() + QStringLiteral("/drafts"));
    const QString draft = composer.present(OutgoingMessage{});
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    ASSERT_FALSE(draft.isNull()) << composer.lastError().toStdString();
    // The launched program is not waited for, so its report is polled for up to 20 s.
    QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(report) && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    ASSERT_TRUE(QFileInfo::exists(report));
    QFile reported(report);
    ASSERT_TRUE(reported.open(QIODevice::ReadOnly));
    const std::string standardError = reported.readAll().trimmed().toStdString();
    EXPECT_NE(standardError, QFileInfo(log).canonicalFilePath().toStdString());
    // Its standard error must be /dev/null, not the client's log.
    EXPECT_EQ(standardError, "/dev/null");
}

TEST_F(MailComposerTest, SupportMailboxHasADefaultAndASetting) {
    // With no setting the default address is used. The setting is removed at the end so other
    // tests see the default again.
    EXPECT_EQ(SupportMailbox::address(), QStringLiteral("support@quor.example"));
    UserDefaults::setValue(QStringLiteral("supportMailAddress"),
                           QStringLiteral("help@school.example"));
    EXPECT_EQ(SupportMailbox::address(), QStringLiteral("help@school.example"));
    UserDefaults::remove(QStringLiteral("supportMailAddress"));
}

} // namespace
