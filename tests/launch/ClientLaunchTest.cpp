#include "client/store/GeneralModel.h"
#include "peers/LogindStandInPeer.h"
#include "peers/PeerProcess.h"
#include "peers/SessionBusPeer.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// A desktop for the real client: an X server (Xvfb) and a session bus with a status-notifier
// tray host on it.
class TrayDesktop {
public:
    // False, with the reason, when a part did not start.
    bool start(const QString& xvfb, QString* why) {
        if (!server_.start(
                xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"})) {
            *why = server_.error();
            return false;
        }
        if (!sessionBus_.isRunning()) {
            *why = sessionBus_.error();
            return false;
        }
        if (!tray_.start(TestEnvironment::binaryFolder() + "/quor-test-status-watcher",
                         {sessionBus_.address()})) {
            *why = tray_.error();
            return false;
        }
        return true;
    }

    QMap<QString, QString> clientVars() const {
        return {{"QT_QPA_PLATFORM", "xcb"},
                {"DISPLAY", ":" + server_.firstLine()},
                {"DBUS_SESSION_BUS_ADDRESS", sessionBus_.address()},
                {"QUOR_SESSION_BUS", sessionBus_.address()}};
    }

    // The tray host's answer to `request` once an item has registered and answers ("none" if
    // none did).
    QString items(const QByteArray& request = "items") {
        QString answer;
        QDeadlineTimer deadline(20000);
        do {
            answer = tray_.exchange(request);
            if (answer != "none" && !answer.contains(" unreadable")) {
                break;
            }
            QThread::msleep(100);
        } while (!deadline.hasExpired());
        return answer;
    }

private:
    PeerProcess server_;
    SessionBusPeer sessionBus_;
    PeerProcess tray_;
};

// The largest difference of a channel between two pictures, compared premultiplied (a pixel
// nobody sees compares equal whatever its colour); 256 for pictures of different sizes.
int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) {
        return 256;
    }
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            largest =
                std::max({largest, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                          std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// How many pixels' coverage differs clearly between two pictures of one size.
int pixelsOfOtherCoverage(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            count += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 64 ? 1 : 0;
        }
    }
    return count;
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
    TrayDesktop desktop;
    QString why;
    ASSERT_TRUE(desktop.start(xvfb, &why)) << why.toStdString();
    const QMap<QString, QString> vars = desktop.clientVars();
    Client first(vars);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitForLog(env, "applicationDidFinishLaunching: ends", first.pid()))
        << clientLog(env).toStdString();
    EXPECT_TRUE(waitForLog(env, "MenubarController:: init: ends", first.pid()));

    // The tray host shows the client's icon: one active item with a picture.
    const QString items = desktop.items();
    EXPECT_TRUE(items.contains("status=Active")) << items.toStdString();
    EXPECT_FALSE(items.contains("pixmaps=0")) << items.toStdString();
    EXPECT_FALSE(items.contains(" | ")) << items.toStdString();

    Client second(vars);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.exitCode(15000), std::optional<int>(0));
    EXPECT_TRUE(first.running());
}

// What a status-notifier tray is sent of the icon, with the client at scale 1 and at scale 2:
// a square face for each slot size trays use, each drawn at its own size. The face for a
// 22-point slot at scale 2 is the picture drawn at 44 pixels, not the small face blown up, and
// none is a non-square face padded into a square. The faces are kept in
// build/screenshots/tray@<scale>x/ for the eye.
TEST(ClientLaunch, UnderXvfbTheTrayIsSentAFaceDrawnAtEachSlotSize) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
    }
    const QString pictures = TestEnvironment::binaryFolder() + "/../share/quor-duzidudi/";
    // GNOME's top bar is dark: the white picture.
    const QImage small(pictures + "DuzidUdi_White.png");
    const QImage large(pictures + "DuzidUdi_White@2x.png");
    ASSERT_EQ(small.size(), QSize(22, 22));
    EXPECT_EQ(large.size(), QSize(44, 44));
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        TestEnvironment env;
        storeSchoolAndComputerType();
        TrayDesktop desktop;
        QString why;
        ASSERT_TRUE(desktop.start(xvfb, &why)) << why.toStdString();
        QMap<QString, QString> vars = desktop.clientVars();
        vars.insert("QT_SCALE_FACTOR", scale);
        vars.insert("XDG_CURRENT_DESKTOP", "GNOME");
        Client client(vars);
        ASSERT_TRUE(client.started());
        ASSERT_TRUE(waitForLog(env, "applicationDidFinishLaunching: ends", client.pid()))
            << clientLog(env).toStdString();

        const QString folder =
            TestEnvironment::binaryFolder() + "/../screenshots/tray@" + scale + "x";
        QDir(folder).removeRecursively();
        const QString items = desktop.items("save " + folder.toLocal8Bit());
        ASSERT_TRUE(items.contains(" sizes=")) << items.toStdString();
        QStringList sizes = items.section(" sizes=", 1).split(',');
        sizes.sort();
        EXPECT_EQ(sizes.join(' ').toStdString(), "16x16 22x22 24x24 32x32 44x44 48x48");

        const QImage face22(folder + "/0-22x22.png");
        const QImage face44(folder + "/0-44x44.png");
        EXPECT_LE(largestDifference(face22, small), 2) << "the 22-pixel face";
        EXPECT_LE(largestDifference(face44, large), 2) << "the 44-pixel face";
        // The picture drawn at 44 pixels has edges the 22-pixel one blown up has not.
        const QImage blownUp =
            face22.scaled(44, 44, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_GT(face44.size() == blownUp.size() ? pixelsOfOtherCoverage(face44, blownUp) : 0, 20);
    }
}
