#include "client/store/GeneralModel.h"
#include "peers/service/ServiceStandIn.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/types.h>

// The real client restarting itself: the web sign-on's restart timer (shortened by its
// setting) starts a new copy of the program with the same arguments, and the old copy quits
// through its normal quit; the new copy takes over once the old one has gone.
namespace {

QByteArray clientLog(const TestEnvironment& env) {
    return TestEnvironment::readFile(env.applicationSupport() + "/QUOR/Quor.log");
}

// The process ids of the log's lines holding `text`, in order.
QList<qint64> pidsLogging(const TestEnvironment& env, const QByteArray& text) {
    static const QRegularExpression pid(QStringLiteral("\\[(\\d+):\\d+\\]"));
    QList<qint64> pids;
    for (const QByteArray& line : clientLog(env).split('\n')) {
        if (line.contains(text)) {
            const auto match = pid.match(QString::fromUtf8(line));
            if (match.hasMatch() && !pids.contains(match.captured(1).toLongLong())) {
                pids << match.captured(1).toLongLong();
            }
        }
    }
    return pids;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

QStringList commandLine(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray raw = file.readAll();
    if (raw.endsWith('\0')) {
        raw.chop(1);
    }
    QStringList parts;
    for (const QByteArray& part : raw.split('\0')) {
        parts << QString::fromLocal8Bit(part);
    }
    return parts;
}

bool alive(qint64 pid) {
    // A process that has ended but is not yet reaped counts as gone.
    const QByteArray status = TestEnvironment::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    return !status.isEmpty() && !status.contains(") Z ");
}

} // namespace

TEST(ClientRelaunch, RestartStartsTheSameProgramWithTheSameArgumentsAndTheOldCopyQuits) {
    TestEnvironment env;
    ServiceStandIn standIn;
    QString why;
    ASSERT_TRUE(standIn.start(&why)) << why.toStdString();
    standIn.configureClient();
    ASSERT_TRUE(GeneralModel().updatePlistValues({{"schoolCodeSession", "S1"},
                                                  {"pcTypeSession", "STUDENT"},
                                                  {"schoolTypeSession", "SESSION"},
                                                  {"schoolDomainSession", "@school.edu"},
                                                  {"schoolShibUrlSession", standIn.signOnUrl()}}));
    UserDefaults::setValue(QStringLiteral("webSignOnRestartSeconds"), QStringLiteral("2"));
    UserDefaults::synchronize();

    const QString program = TestEnvironment::binaryFolder() + "/quor-duzidudi";
    const QStringList arguments{QStringLiteral("--relaunch-probe"), QStringLiteral("two words")};
    QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
    vars.insert("QT_QPA_PLATFORM", "offscreen");
    vars.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    vars.insert("DBUS_SESSION_BUS_ADDRESS", vars.value("QUOR_SESSION_BUS"));
    vars.remove("DISPLAY");
    vars.remove("WAYLAND_DISPLAY");
    QProcess first;
    first.setProcessEnvironment(vars);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(program, arguments);
    ASSERT_TRUE(first.waitForStarted(10000));
    const qint64 firstPid = first.processId();

    // The sign-on page is loaded, the restart comes, and the old copy quits normally.
    ASSERT_TRUE(first.waitForFinished(120000)) << clientLog(env).toStdString();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    // The new copy is not to restart again within this test.
    UserDefaults::setValue(QStringLiteral("webSignOnRestartSeconds"), QStringLiteral("600"));
    UserDefaults::synchronize();
    EXPECT_TRUE(
        pidsLogging(env, "ViewNavigation:: clearCookieAfterInterval: starts").contains(firstPid));
    EXPECT_TRUE(pidsLogging(env, "applicationWillTerminate").contains(firstPid))
        << clientLog(env).toStdString();

    // The new copy: started by the old one, with the same program and arguments, and it is
    // the running client (it waited for the old copy instead of being turned away).
    qint64 newPid = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            for (qint64 pid : pidsLogging(env, "applicationDidFinishLaunching: ends")) {
                if (pid != firstPid) {
                    newPid = pid;
                }
            }
            return newPid != 0;
        },
        120000))
        << clientLog(env).toStdString();
    struct Stop {
        qint64 pid;
        ~Stop() {
            if (alive(pid)) {
                ::kill(static_cast<pid_t>(pid), SIGTERM);
                waitFor([this] { return !alive(pid); }, 30000);
            }
        }
    } stop{newPid};
    EXPECT_EQ(commandLine(newPid), QStringList{QFileInfo(program).canonicalFilePath()} + arguments);
    EXPECT_TRUE(
        pidsLogging(env, "ApplicationRelaunch:: waitForPreviousCopy: process").contains(newPid));
    EXPECT_TRUE(pidsLogging(env, "another client is running").isEmpty());
    EXPECT_TRUE(alive(newPid));

    // It ends through the normal quit too.
    ::kill(static_cast<pid_t>(newPid), SIGTERM);
    EXPECT_TRUE(waitFor([&] { return !alive(newPid); }, 60000));
}
