#include "launch/HelperStandIn.h"
#include "launch/LaunchProbe.h"

#include "peers/LogindStandInPeer.h"
#include "peers/SessionBusPeer.h"
#include "platform/appkit/ConsoleSession.h"
#include "platform/appkit/LoginItem.h"
#include "platform/appkit/SingleInstance.h"
#include "platform/foundation/Folders.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

// Both SingleInstance objects live in this one test process: the first claim wins, and the later
// claim fails while the holder reports two running instances.
TEST(SingleInstance, OneClientRunsAndALaterStartIsTurnedAway) {
    TestEnvironment env;
    auto running = std::make_unique<SingleInstance>();
    ASSERT_TRUE(running->claim());
    EXPECT_EQ(running->runningInstances(), 1);
    EXPECT_TRUE(running->lockFilePath().startsWith(env.root() + "/run/"));
    int turnedAway = 0;
    // The turned-away start runs in this same process, so the pid it sends is the test's own
    // application pid.
    QObject::connect(running.get(), &SingleInstance::secondStartTurnedAway, [&](qint64 pid) {
        EXPECT_EQ(pid, QCoreApplication::applicationPid());
        ++turnedAway;
    });

    SingleInstance later;
    EXPECT_FALSE(later.claim());
    EXPECT_EQ(later.runningInstances(), 2);
    // The holder learns of the second start asynchronously, so the count is polled rather than
    // read at once.
    EXPECT_TRUE(waitUntil([&] { return turnedAway >= 1; }));

    // Once the running client ends, however it ended, the next start runs; the socket file it
    // left behind does not stand in the way.
    running.reset();
    // Destroying the holder leaves its socket file on disk, yet the same later object can now
    // claim and sees itself as the only instance.
    EXPECT_TRUE(later.claim());
    EXPECT_EQ(later.runningInstances(), 1);
}

// A socket file that exists before any client claims is replaced by the first claim. The later
// claim still fails, which shows the replacement is a live listener and not just a removed file.
TEST(SingleInstance, StaleSocketFileOfAnEndedClientIsReplaced) {
    TestEnvironment env;
    // probe never claims; it is used only to learn the socket path and plant junk there.
    SingleInstance probe;
    ASSERT_TRUE(TestEnvironment::writeFile(probe.socketPath(), "left over"));
    SingleInstance client;
    EXPECT_TRUE(client.claim());
    SingleInstance later;
    EXPECT_FALSE(later.claim());
}

// The login item is a desktop autostart entry in the home folder; it counts as enabled only while
// that file exists and is not marked hidden.
TEST(LoginItem, OpenAtLoginIsAnAutostartEntry) {
    TestEnvironment env;
    EXPECT_FALSE(LoginItem::isEnabled());
    EXPECT_EQ(LoginItem::autostartEntryPath(),
              env.home() + "/.config/autostart/quor-duzidudi.desktop");

    QString error;
    ASSERT_TRUE(LoginItem::setEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(LoginItem::isEnabled());
    const QString entry =
        QString::fromUtf8(TestEnvironment::readFile(LoginItem::autostartEntryPath()));
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("Type=Application\n"));
    // The program path is written in double quotes so that a folder name with spaces stays one
    // argument.
    EXPECT_TRUE(entry.contains("Exec=\"" + Folders::executableFolder() + "/quor-duzidudi\"\n"))
        << entry.toStdString();

    ASSERT_TRUE(LoginItem::setEnabled(false, &error));
    EXPECT_FALSE(LoginItem::isEnabled());
    EXPECT_FALSE(QFileInfo::exists(LoginItem::autostartEntryPath()));

    // An entry the user switched off in the desktop's settings does not count.
    TestEnvironment::writeFile(LoginItem::autostartEntryPath(),
                               "[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n");
    // Hidden=true marks an entry the desktop has switched off, so isEnabled is false even though
    // the file exists.
    EXPECT_FALSE(LoginItem::isEnabled());
}

TEST(LoginItem, FailedSwitchIsReportedAndNothingClaimsItIsOn) {
    TestEnvironment env;
    // The autostart folder's place is taken by a file.
    ASSERT_TRUE(TestEnvironment::writeFile(Folders::autostart(), "not a folder"));
    QString error;
    EXPECT_FALSE(LoginItem::setEnabled(true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(LoginItem::isEnabled());
}

TEST(LoginItem, ExecLineQuotesTheProgramPath) {
    // Worked example of the desktop entry quoting: "%" is doubled to "%%", "$" and the backtick
    // each get a backslash that is itself escaped, so the file holds two backslashes (four in this
    // C++ literal), and the space stays inside the quotes.
    const QString entry = LoginItem::autostartEntry("/opt/My Apps/100%/$quor`x`/quor-duzidudi");
    EXPECT_TRUE(entry.contains("Exec=\"/opt/My Apps/100%%/\\\\$quor\\\\`x\\\\`/quor-duzidudi\"\n"))
        << entry.toStdString();
}

TEST(LoginItem, HelperHearsTheQuitMessageAndNoBusIsQuiet) {
    TestEnvironment env;
    // No session bus: nothing runs, nothing is sent, nothing fails loudly.
    EXPECT_TRUE(LoginItem::runningApplications().isEmpty());
    EXPECT_FALSE(LoginItem::postTerminateHelper());

    SessionBusPeer bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    // The address must be in the environment before LoginItem is asked, since that is where it
    // finds the bus.
    qputenv("QUOR_SESSION_BUS", bus.address().toUtf8());
    HelperStandIn helper(bus.address());
    ASSERT_TRUE(helper.ownsName());
    EXPECT_TRUE(LoginItem::runningApplications().contains(LoginItem::kHelperIdentifier));
    EXPECT_TRUE(LoginItem::postTerminateHelper());
    ASSERT_TRUE(waitUntil([&] { return !helper.objects.isEmpty(); }));
    // The helper records the object of each message it hears; exactly one arrives, and its object
    // is the client identifier.
    EXPECT_EQ(helper.objects, QStringList{LoginItem::kClientIdentifier});
}

TEST(ConsoleSession, NoLoginManagerMeansOnTheConsole) {
    TestEnvironment env;
    ConsoleSession session;
    const auto current = session.currentSession();
    EXPECT_FALSE(current.has_value());
    // No login manager means no session, and an absent session counts as being on the console;
    // watching cannot start.
    EXPECT_TRUE(ConsoleSession::isOnConsole(current));
    EXPECT_FALSE(session.startWatching());
}

TEST(ConsoleSession, FollowsTheSessionsActiveState) {
    TestEnvironment env;
    SessionBusPeer bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    qputenv("QUOR_LOGIND_BUS", bus.address().toUtf8());
    LogindStandInPeer logind(bus.address(), true);
    ASSERT_TRUE(logind.isRunning()) << logind.error().toStdString();

    ConsoleSession session;
    const auto current = session.currentSession();
    ASSERT_TRUE(current.has_value());
    EXPECT_TRUE(current->active);
    EXPECT_EQ(current->id, "31");
    EXPECT_TRUE(ConsoleSession::isOnConsole(current));

    int resigned = 0;
    int becameActive = 0;
    QObject::connect(&session, &ConsoleSession::sessionDidResignActive, [&] { ++resigned; });
    QObject::connect(&session, &ConsoleSession::sessionDidBecomeActive, [&] { ++becameActive; });
    ASSERT_TRUE(session.startWatching());
    ASSERT_TRUE(logind.setActive(false));
    EXPECT_TRUE(waitUntil([&] { return resigned == 1; }));
    ASSERT_TRUE(logind.setActive(true));
    EXPECT_TRUE(waitUntil([&] { return becameActive == 1; }));
    EXPECT_EQ(resigned, 1);

    ASSERT_TRUE(logind.setActive(false));
    ConsoleSession other;
    const auto inactive = other.currentSession();
    ASSERT_TRUE(inactive.has_value());
    // A new ConsoleSession reads the session now inactive: present but inactive means not on the
    // console.
    EXPECT_FALSE(ConsoleSession::isOnConsole(inactive));
}
