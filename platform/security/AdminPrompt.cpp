/*
 * Decides whether a request for an administrative right is granted, by one of three routes that
 * authorize picks: a test answerer when one is set, an external polkit checker process for Polkit
 * requests, and otherwise a modal confirmation alert. The test answerer is a process-wide function
 * guarded by a mutex, and every decision is logged through the authorize trace.
 */
#include "platform/security/AdminPrompt.h"

#include "platform/appkit/Alerts.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include <mutex>

namespace {

// Guards testAnswerer, which both setAnswererForTesting and authorize touch.
std::mutex answererMutex;
AdminPrompt::Answerer testAnswerer;

bool confirm(const AdminPrompt::Request& request) {
    // The program's name as its user knows it, not its file name.
    const QString program = QGuiApplication::applicationDisplayName();
    const Alert alert{request.prompt,
                      QStringLiteral("%1 asks for your confirmation.").arg(program),
                      {request.actionLabel.isEmpty() ? QStringLiteral("OK") : request.actionLabel,
                       QStringLiteral("Cancel")}};
    // The action button is listed first, so only answer 0 counts as a grant; Cancel or any other
    // answer refuses.
    return Alerts::runModal(alert) == 0;
}

bool checkWithPolkit(const AdminPrompt::Request& request, const ScopedTrace& trace) {
    // Only rights made of letters, digits, dots, underscores and hyphens are handed to the
    // checker; anything else is refused before a process starts.
    static const QRegularExpression actionId(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (!actionId.match(request.right).hasMatch()) {
        trace.log(QStringLiteral("refused: \"%1\" is not a right that can be asked for")
                      .arg(request.right));
        return false;
    }
    // The checker's output comes back through pipes and its complaints go into the log through
    // the trace: handed this process's standard error (the log), it and whatever it leaves
    // running would hold the log open and write into it.
    QProcess checker;
    checker.start(AdminPrompt::checkerProgram(),
                  {QStringLiteral("--action-id"), request.right, QStringLiteral("--process"),
                   QString::number(QCoreApplication::applicationPid()),
                   QStringLiteral("--allow-user-interaction")});
    if (!checker.waitForStarted()) {
        trace.log(QStringLiteral("refused: the checker \"%1\" could not be started")
                      .arg(AdminPrompt::checkerProgram()));
        return false;
    }
    const int seconds =
        UserDefaults::value(QStringLiteral("polkitCheckTimeoutSeconds"), 300).toInt();
    // The timeout defaults to 300 seconds, and a value of zero or below is raised to one second.
    // On timeout the checker is killed and waited for before the request is refused.
    if (!checker.waitForFinished(std::max(seconds, 1) * 1000)) {
        checker.kill();
        checker.waitForFinished();
        trace.log(QStringLiteral("refused: no answer in time"));
        return false;
    }
    const QByteArray complaints = checker.readAllStandardError().trimmed();
    if (!complaints.isEmpty()) {
        trace.log(QStringLiteral("the checker said: %1").arg(QString::fromLocal8Bit(complaints)));
    }
    // Granted only for a normal exit with code 0; a crash or any non-zero code refuses, whatever
    // the output said.
    return checker.exitStatus() == QProcess::NormalExit && checker.exitCode() == 0;
}

} // namespace

QString AdminPrompt::checkerProgram() {
    const QString configured = UserDefaults::string(QStringLiteral("polkitCheckProgram"));
    // An empty or unset default falls back to pkcheck.
    return configured.isEmpty() ? QStringLiteral("pkcheck") : configured;
}

void AdminPrompt::setAnswererForTesting(Answerer answerer) {
    std::lock_guard lock(answererMutex);
    testAnswerer = std::move(answerer);
}

bool AdminPrompt::authorize(const Request& request) {
    ScopedTrace trace("AdminPrompt", "authorize");
    // Copied under the lock and called after the lock is released, so the answerer runs without
    // holding the mutex.
    Answerer answerer;
    {
        std::lock_guard lock(answererMutex);
        answerer = testAnswerer;
    }
    bool granted = false;
    if (answerer) {
        granted = answerer(request);
    } else if (request.kind == Kind::Polkit) {
        granted = checkWithPolkit(request, trace);
    } else {
        granted = confirm(request);
    }
    trace.log(QStringLiteral("%1 %2").arg(request.right, granted ? QStringLiteral("granted")
                                                                 : QStringLiteral("refused")));
    return granted;
}
