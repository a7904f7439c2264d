/*
 * Checks the client's start-up helpers. clearLogFiles trims or deletes the client log by age, both
 * as a plain file and while standard error is attached to it. The other checks cover the
 * uncaught-exception handler's log lines, the product name in alert titles, and the web engine's
 * log-level flag. Log trimming is driven by TrimCase rows: a log's birth time cannot be set, so
 * each case moves Clock forward instead, and expand turns "%D-n" markers into the dates relative
 * to that moved clock. Each test that moves the clock puts the real clock back.
 */
#include "client/app/UncaughtExceptionHandler.h"
#include "client/app/ViewNavigation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {

// The log's birth time cannot be set, so each case moves the clock forward instead: a log
// written now is "created N days ago" when the clock says today + N days.
struct TrimCase {
    // Printed by PrintTo and used as the name of the test instance.
    const char* name;
    // The log is written at the real time, so this is its age in days as the moved clock sees it.
    int clockDaysAhead;
    int modifiedDaysBeforeClock; // < 0: leave the real modification time (now)
    // When false, no log exists before the trim, and none may be created by it.
    bool writeLog;
    QStringList lines;                   // "%D-n" stands for the clock's day minus n
    std::optional<QStringList> expected; // nullopt: no log left
};

// Lets gtest show a failing case by its name instead of dumping its bytes.
void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << c.name;
}

// Each "%D-n" becomes the clock's date minus n days as yyyy-MM-dd. For example, with the clock six
// days ahead, "%D-1" becomes the date five days from now. The cases use n up to 9.
QString expand(const QString& line, const QDateTime& clock) {
    QString out = line;
    for (int back = 0; back < 12; ++back) {
        out.replace(QStringLiteral("%D-%1").arg(back), clock.addDays(-back).toString("yyyy-MM-dd"));
    }
    return out;
}

class LogTrimming : public ::testing::TestWithParam<TrimCase> {
protected:
    // Restores the real clock even when an assertion ends the test early.
    void TearDown() override { Clock::setNowForTesting(std::nullopt); }
};

TEST_P(LogTrimming, KeepsTheLinesOfTheLastFourDays) {
    const TrimCase& c = GetParam();
    TestEnvironment env;
    const QDateTime clock = QDateTime::currentDateTime().addDays(c.clockDaysAhead);
    const QString log = Folders::clientLogFile();
    QStringList content;
    for (const QString& line : c.lines) {
        content << expand(line, clock);
    }
    if (c.writeLog) {
        ASSERT_TRUE(TestEnvironment::writeFile(log, content.join('\n').toUtf8()));
        // A negative value leaves the real modification time, which is clockDaysAhead days before
        // the moved clock.
        if (c.modifiedDaysBeforeClock >= 0) {
            QFile file(log);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(clock.addDays(-c.modifiedDaysBeforeClock),
                                         QFileDevice::FileModificationTime));
        }
    }
    // Set only after the file is written, so the file gets its real times.
    Clock::setNowForTesting(clock);

    ViewNavigation().clearLogFiles();

    if (!c.expected) {
        EXPECT_FALSE(QFileInfo::exists(log));
    } else {
        QStringList expected;
        for (const QString& line : *c.expected) {
            expected << expand(line, clock);
        }
        EXPECT_EQ(QString::fromUtf8(TestEnvironment::readFile(log)), expected.join('\n'));
    }
    // In no case may an extra Quor1.log be left in the client folder.
    EXPECT_FALSE(QFileInfo::exists(Folders::clientFolder() + "/Quor1.log"));
}

// The é checks that UTF-8 survives the trim. The indented line checks that an undated line stays
// with the dated line above it. The trailing "" keeps the final newline after the join.
const QStringList kMixed{"%D-9 10:00:00 old line",    "undated before",
                         "%D-1 09:00:00 yesterday é", "  continuation",
                         "%D-0 08:00:00 today",       ""};

INSTANTIATE_TEST_SUITE_P(
    Cases, LogTrimming,
    ::testing::Values(TrimCase{"young", 3, 10, true, kMixed, kMixed},
                      TrimCase{"oldAndIdle", 6, -1, true, kMixed, std::nullopt},
                      TrimCase{"trimmedFromYesterday", 6, 1, true, kMixed,
                               QStringList{"%D-1 09:00:00 yesterday é", "  continuation",
                                           "%D-0 08:00:00 today", ""}},
                      TrimCase{"threeDaysBackStillKept",
                               6,
                               0,
                               true,
                               {"%D-5 x", "%D-3 kept", "tail"},
                               QStringList{"%D-3 kept", "tail"}},
                      TrimCase{"noDatedLine", 6, 1, true, {"%D-8 old", "undated"}, std::nullopt},
                      TrimCase{"noLogYet", 6, 1, false, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// "Submit Crash Report" trims the log while the client writes to it: the lines logged after the
// trim go to the trimmed log in the folder, not to the file it replaced.
TEST(LogTrimmingWhileRunning, TheLogKeepsGrowingAfterTheTrim) {
    TestEnvironment env;
    // Four days ahead with the real modification time: the %D-9 line falls outside the window, and
    // the %D-1 line is kept.
    const QDateTime clock = QDateTime::currentDateTime().addDays(4);
    const QString log = Folders::clientLogFile();
    ASSERT_TRUE(TestEnvironment::writeFile(
        log, expand(QStringLiteral("%D-9 10:00:00 old line\n%D-1 09:00:00 yesterday\n"), clock)
                 .toUtf8()));
    // Standard error attached to the log, as the program attaches it.
    std::fflush(stderr);
    // The real standard error is saved so that it can be put back after the test.
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    // Append mode, so writes go to the end of the file at this path.
    ASSERT_NE(std::freopen(QFile::encodeName(log).constData(), "a+", stderr), nullptr);
    Clock::setNowForTesting(clock);

    ViewNavigation().clearLogFiles();
    Logger::log(QStringLiteral("a line after the trim"));

    // Flushed before restoring, so that any buffered text reaches the log file.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // This test has no fixture TearDown, so the clock is reset by hand before the checks.
    Clock::setNowForTesting(std::nullopt);
    const QString content = QString::fromUtf8(TestEnvironment::readFile(log));
    EXPECT_FALSE(content.contains("old line"));
    EXPECT_TRUE(content.contains("yesterday"));
    EXPECT_TRUE(content.contains("a line after the trim")) << content.toStdString();
}

TEST(UncaughtExceptionHandler, LogsTheExceptionAndTheStack) {
    LogCapture log;
    // The handler takes an exception_ptr and logs the exception's type and message together, as in
    // "std::runtime_error: boom", followed by a stack trace.
    HandleExceptions(std::make_exception_ptr(std::runtime_error("boom")));
    const QString text = log.text();
    EXPECT_TRUE(text.contains("ViewNavigation:: HandleExceptions: starts"));
    EXPECT_TRUE(
        text.contains("The app has encountered an unhandled exception: std::runtime_error: boom"));
    EXPECT_TRUE(text.contains("ViewNavigation:: HandleExceptions: Stack Trace : ("));
    EXPECT_TRUE(text.contains("ViewNavigation:: HandleExceptions: ends"));
}

} // namespace

#include "client/app/ClientIdentity.h"
#include "platform/appkit/Alerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// The user meets the product, not the program's file: an alert's title names "Quor".
TEST(ClientIdentity, AlertsAreTitledWithTheProductsName) {
    // ClientIdentity::apply changes these process-wide names, so they are saved here and restored
    // at the end.
    const QString name = QCoreApplication::applicationName();
    const QString organisation = QCoreApplication::organizationName();
    const QString display = QGuiApplication::applicationDisplayName();
    ClientIdentity::apply();
    EXPECT_EQ(QCoreApplication::applicationName(), "quor-duzidudi");
    EXPECT_EQ(QCoreApplication::organizationName(), "Quor");

    QString title;
    QTimer watcher;
    watcher.setInterval(10);
    // runModal blocks in its own event loop. This timer fires inside that loop every 10 ms, reads
    // the visible box's title, and closes the box so that runModal returns.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box != nullptr && box->isVisible()) {
                title = box->windowTitle();
                box->done(0);
            }
        }
    });
    watcher.start();
    Alerts::runModal(Alert::acknowledgement(QStringLiteral("Printing stopped")));
    watcher.stop();
    EXPECT_EQ(title, "Quor");

    QCoreApplication::setApplicationName(name);
    QCoreApplication::setOrganizationName(organisation);
    QGuiApplication::setApplicationDisplayName(display);
}

#include "client/app/WebEngineLogging.h"

// The web view's engine keeps to fatal messages in the client's log; flags the user gave the
// engine stay, and so does a log level the user chose.
TEST(WebEngineLogging, TheEngineKeepsToFatalMessagesAndTheUsersFlagsStay) {
    const QByteArray saved = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"", "--log-level=3"},
        {"--disable-gpu", "--disable-gpu --log-level=3"},
        {"--log-level=0", "--log-level=0"},
    };
    // A log level of 3 keeps the engine to fatal messages. It is appended after the user's flags,
    // and it is not added at all when a --log-level is already given.
    for (const auto& c : cases) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", c.given);
        WebEngineLogging::keepToFatalMessages();
        EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray(c.expected)) << c.given;
    }
    // Restores the variable as it was, so other tests see the user's original flags.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", saved);
}
