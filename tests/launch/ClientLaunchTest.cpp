#include "client/store/GeneralModel.h"
#include "peers/LogindStandInPeer.h"
#include "peers/PeerProcess.h"
#include "peers/SessionBusPeer.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <csignal>
#include <sys/types.h>

namespace {

// The real client, started in the test's HOME with its own extra environment.
class Client {
public:
    explicit Client(const QMap<QString, QString>& extra = {}) {
        QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
        vars.insert("QT_QPA_PLATFORM", "offscreen");
        // Nothing reaches a real desktop session.
        vars.insert("DBUS_SESSION_BUS_ADDRESS", vars.value("QUOR_SESSION_BUS"));
        vars.remove("DISPLAY");
        vars.remove("WAYLAND_DISPLAY");
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            vars.insert(it.key(), it.value());
        }
        process_.setProcessEnvironment(vars);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(TestEnvironment::binaryFolder() + "/quor-duzidudi", {});
    }
    ~Client() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    bool started() { return process_.waitForStarted(10000); }
    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }
    // The exit status once the process ended within the time, else none.
    std::optional<int> exitCode(int timeoutMs) {
        if (!process_.waitForFinished(timeoutMs) && process_.state() != QProcess::NotRunning) {
            return std::nullopt;
        }
        if (process_.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return process_.exitCode();
    }

private:
    QProcess process_;
};

QByteArray clientLog(const TestEnvironment& env) {
    return TestEnvironment::readFile(env.applicationSupport() + "/QUOR/Quor.log");
}

// Waits until the log holds the line of the given process (or any, with pid 0).
bool waitForLog(const TestEnvironment& env, const QByteArray& text, qint64 pid = 0,
                int timeoutMs = 30000) {
    const QByteArray mark = pid == 0 ? QByteArray() : "[" + QByteArray::number(pid) + ":";
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (const QByteArray& line : clientLog(env).split('\n')) {
            if (line.contains(text) && (mark.isEmpty() || line.contains(mark))) {
                return true;
            }
        }
        QThread::msleep(50);
    }
    return false;
}

void storeSchoolAndComputerType() {
    GeneralModel model;
    ASSERT_TRUE(model.updatePlistValues({{"schoolCodeSession", "S1"},
                                         {"pcTypeSession", "STUDENT"},
                                         {"schoolTypeSession", "INTERNAL"}}));
}

} // namespace

TEST(ClientLaunch, SecondClientInTheSameHomeEndsAtOnceAndTheFirstRunsOn) {
    TestEnvironment env;
    Client first;
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitForLog(env, "applicationDidFinishLaunching: ends", first.pid()))
        << clientLog(env).toStdString();

    Client second;
    ASSERT_TRUE(second.started());
    const qint64 secondPid = second.pid();
    EXPECT_EQ(second.exitCode(15000), std::optional<int>(0));
    EXPECT_TRUE(first.running());
    const QByteArray log = clientLog(env);
    EXPECT_TRUE(waitForLog(env, "main:: another client is running; this start ends", secondPid));
    EXPECT_TRUE(waitForLog(env, "a second client start was turned away", first.pid()));
    // The second start read no configuration and made no controller of its own.
    for (const QByteArray& line : clientLog(env).split('\n')) {
        if (line.contains("[" + QByteArray::number(secondPid) + ":")) {
            EXPECT_FALSE(line.contains("readConfig") || line.contains("awakeFromNib") ||
                         line.contains("clearLogFiles"))
                << line.toStdString();
        }
    }
    // The first client still works: a third start is turned away by it too.
    Client third;
    ASSERT_TRUE(third.started());
    EXPECT_EQ(third.exitCode(15000), std::optional<int>(0));
    EXPECT_TRUE(first.running());
}

TEST(ClientLaunch, SwitchingAwayFromTheSessionQuitsTheClient) {
    TestEnvironment env;
    SessionBusPeer systemBus;
    ASSERT_TRUE(systemBus.isRunning()) << systemBus.error().toStdString();
    LogindStandInPeer logind(systemBus.address(), true);
    ASSERT_TRUE(logind.isRunning()) << logind.error().toStdString();

    Client client({{"QUOR_LOGIND_BUS", systemBus.address()}});
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForLog(env, "applicationDidFinishLaunching: ends", client.pid()))
        << clientLog(env).toStdString();
    ASSERT_TRUE(client.running());

    ASSERT_TRUE(logind.setActive(false));
    EXPECT_EQ(client.exitCode(15000), std::optional<int>(0));
    const QByteArray log = clientLog(env);
    EXPECT_TRUE(log.contains("RVX - Application shutdown!!! User account switching found."));
    EXPECT_TRUE(log.contains("ViewNavigation:: applicationWillTerminate: ends"));
    EXPECT_TRUE(QFileInfo::exists(GeneralModel::storedPlistFile()));
}

TEST(ClientLaunch, TerminationRequestQuitsThroughTheClientsOwnQuit) {
    TestEnvironment env;
    Client client;
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForLog(env, "applicationDidFinishLaunching: ends", client.pid()))
        << clientLog(env).toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(client.pid()), SIGTERM), 0);
    EXPECT_EQ(client.exitCode(15000), std::optional<int>(0));
    EXPECT_TRUE(clientLog(env).contains("ViewNavigation:: applicationWillTerminate: ends"));
    EXPECT_TRUE(QFileInfo::exists(GeneralModel::storedPlistFile()));
}

TEST(ClientLaunch, AComputerNeverSetUpOpensTheComputerTypePage) {
    TestEnvironment env;
    Client client;
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(
        waitForLog(env, "initialNormalFlow: first page userTypeSelectionScreen", client.pid()))
        << clientLog(env).toStdString();
    EXPECT_TRUE(waitForLog(env, "applicationDidFinishLaunching: ends", client.pid()));
    EXPECT_TRUE(client.running());
}

TEST(ClientLaunch, StartInASessionNotOnTheConsoleEndsBeforeAnyScreen) {
    TestEnvironment env;
    SessionBusPeer systemBus;
    ASSERT_TRUE(systemBus.isRunning()) << systemBus.error().toStdString();
    LogindStandInPeer logind(systemBus.address(), false);
    ASSERT_TRUE(logind.isRunning()) << logind.error().toStdString();

    Client client({{"QUOR_LOGIND_BUS", systemBus.address()}});
    ASSERT_TRUE(client.started());
    EXPECT_EQ(client.exitCode(15000), std::optional<int>(0));
    const QByteArray log = clientLog(env);
    EXPECT_TRUE(log.contains("ViewNavigation:: awakeFromNib: ends")) << log.toStdString();
    EXPECT_FALSE(log.contains("ViewNavigation:: normalFlow: starts"));
    EXPECT_FALSE(log.contains("applicationDidFinishLaunching"));
}

TEST(ClientLaunch, UnderXvfbTheConfiguredClientShowsItsTrayIconAndASecondStartEnds) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
    }
    TestEnvironment env;
    storeSchoolAndComputerType();
    PeerProcess server;
    ASSERT_TRUE(
        server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}))
        << server.error().toStdString();
    // The desktop's session bus with a system-tray host on it.
    SessionBusPeer sessionBus;
    ASSERT_TRUE(sessionBus.isRunning()) << sessionBus.error().toStdString();
    PeerProcess tray;
    ASSERT_TRUE(tray.start(TestEnvironment::binaryFolder() + "/quor-test-status-watcher",
                           {sessionBus.address()}))
        << tray.error().toStdString();

    const QMap<QString, QString> vars{{"QT_QPA_PLATFORM", "xcb"},
                                      {"DISPLAY", ":" + server.firstLine()},
                                      {"DBUS_SESSION_BUS_ADDRESS", sessionBus.address()},
                                      {"QUOR_SESSION_BUS", sessionBus.address()}};
    Client first(vars);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitForLog(env, "applicationDidFinishLaunching: ends", first.pid()))
        << clientLog(env).toStdString();
    EXPECT_TRUE(waitForLog(env, "MenubarController:: init: ends", first.pid()));

    // The tray host shows the client's icon: one active item with a picture.
    QString items;
    QDeadlineTimer deadline(20000);
    do {
        items = tray.exchange("items");
        if (items != "none") {
            break;
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    EXPECT_TRUE(items.contains("status=Active")) << items.toStdString();
    EXPECT_FALSE(items.contains("pixmaps=0")) << items.toStdString();
    EXPECT_FALSE(items.contains(" | ")) << items.toStdString();

    Client second(vars);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.exitCode(15000), std::optional<int>(0));
    EXPECT_TRUE(first.running());
}
