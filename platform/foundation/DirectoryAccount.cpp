/*
 * Finds the account running the process and asks an external directory tool for that account's
 * identifier. sidForUser starts the tool named by toolPath with the user name as its own argument,
 * waits up to toolTimeoutMs for the tool to start and again for it to finish, and returns a Lookup
 * that holds either the first word of standard output or an error text. The tool path and the
 * timeout both come from user defaults, each with a fixed fallback.
 */
#include "platform/foundation/DirectoryAccount.h"

#include "platform/foundation/UserDefaults.h"

#include <QProcess>
#include <QRegularExpression>

#include <pwd.h>
#include <unistd.h>

QString DirectoryAccount::currentLoginName() {
    // The account of the process, as the directory knows it; the environment can be changed
    // by whoever started the client and is only the fallback.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}

QString DirectoryAccount::toolPath() {
    const QString configured = UserDefaults::string(QString::fromLatin1(kToolPathKey)).trimmed();
    // A setting that is blank or holds only whitespace counts as unset, because it is trimmed
    // before the test.
    return configured.isEmpty() ? QStringLiteral("wbinfo") : configured;
}

int DirectoryAccount::toolTimeoutMs() {
    bool ok = false;
    const double seconds = UserDefaults::value(QString::fromLatin1(kToolTimeoutKey)).toDouble(&ok);
    // For example, "2.5" gives 2500 ms, while "0", a negative value or text that does not parse
    // gives 15000.
    return ok && seconds > 0 ? static_cast<int>(seconds * 1000) : 15000;
}

DirectoryAccount::Lookup DirectoryAccount::sidForUser(const QString& userName) {
    Lookup result;
    if (userName.isEmpty()) {
        result.error = QStringLiteral("no user name");
        return result;
    }
    QProcess process;
    process.setProgram(toolPath());
    // The name is one argument: whatever it holds, it cannot become an option or a command.
    process.setArguments({QStringLiteral("--name-to-sid"), userName});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    // The timeout applies to the start and to the finish separately, so a lookup can block for
    // about twice toolTimeoutMs, plus one second after a kill.
    if (!process.waitForStarted(toolTimeoutMs())) {
        result.error = process.errorString();
        return result;
    }
    if (!process.waitForFinished(toolTimeoutMs())) {
        // After the kill, the process gets up to one second to be reaped before the QProcess goes
        // out of scope.
        process.kill();
        process.waitForFinished(1000);
        result.error = QStringLiteral("the directory tool did not finish");
        return result;
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // A crash or a nonzero exit code counts as failure even when standard output holds text.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.error = QStringLiteral("the directory tool failed (%1): %2")
                           .arg(process.exitCode())
                           .arg(QString::fromUtf8(process.readAllStandardError()).trimmed());
        return result;
    }
    result.sid = sidFromOutput(output);
    if (result.sid.isEmpty()) {
        result.error = QStringLiteral("the directory tool printed no identifier");
    }
    return result;
}

QString DirectoryAccount::sidFromOutput(const QString& output) {
    // For example, output "A B (1)\n" gives "A", and empty or whitespace-only output gives an
    // empty list, for which value(0) returns an empty string.
    const QStringList words =
        output.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return words.value(0);
}
