#include "WholeRoadFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/shell/panel/DeskNSTableView.h"
#include "client/shell/panel/PanelController.h"
#include "client/shell/panel/PanelJobListModel.h"
#include "client/shell/panel/WindowStoreReads.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/TrackingRecorder.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/GzipCompressor.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkSettings.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Every document printed reaches the service, or the user hears why: the real poll thread, the
// real upload to the private sshd and the service stand-in.
namespace {
// A PostScript document as it reaches the spool folder without the filter's job wrapper: a
// format with no end mark, judged by the settling time alone.
QByteArray plainPostScript(const char* name) {
    return QByteArray("%!PS-Adobe-3.0\n%%Title: ") + name +
           "\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\nshowpage\n%%Trailer\n%%EOF\n";
}
} // namespace

class JobIntake : public WholeRoadFixture {
protected:
    void SetUp() override {
        WholeRoadFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        userId_ = signedInUser();
        issueIds(8001, 30);
        // The retry's pause does not grow past the first one: the schedule is the process's,
        // and a pause doubled by an earlier test's retry would outlast a test's 31 s.
        UserDefaults::setValue(QStringLiteral("jobRetryLimitSeconds"), 30);
        ViewNavigation::setPollIntervalForTesting(100);
    }
    void TearDown() override {
        navigation_.stopPollThread();
        Clock::setNowForTesting(std::nullopt);
        WholeRoadFixture::TearDown();
    }
    bool allCompleted(int jobs) const {
        const auto rows = allRows();
        return static_cast<int>(rows.size()) == jobs &&
               std::all_of(rows.begin(), rows.end(), [](const FileDetail& row) {
                   return row.file_status == QLatin1String("COMPLETED");
               });
    }
    // A fresh job the poll takes while the service is down (HTTP 500, a failure the client gets
    // over on its own), once "FAILED" (empty when it never was); the test clock is fixed from
    // then on.
    QString failedAtTheService(const QString& name) {
        Clock::setNowForTesting(QDateTime::currentDateTime());
        standIn.setReply(QStringLiteral("generateID"),
                         QJsonObject{{"mode", "status"}, {"status", 500}});
        const QString path = spoolJob(name, 5);
        navigation_.startPollThread();
        const bool failed = RunLoop::spinUntil(
            [&] {
                const auto row = rowOf(path);
                return row && row->file_status == QLatin1String("FAILED");
            },
            120000);
        return failed && PipelineExecutor::shared().waitUntilIdle(120000) ? path : QString();
    }
    // A spool file of the given content dated `modified`.
    QString spoolFile(const QString& name, const QByteArray& content, const QDateTime& modified) {
        const QString path = spool_ + QLatin1Char('/') + name;
        EXPECT_TRUE(TestEnvironment::writeFile(path, content));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        return path;
    }
    // Waits until `count` more polls have ended, each of them started after this call.
    bool pollsPass(int count) {
        const int until = navigation_.pollsEnded() + count + 1;
        return RunLoop::spinUntil([&] { return navigation_.pollsEnded() >= until; }, 60000);
    }
    std::optional<FileDetail> rowOf(const QString& path) const {
        for (const FileDetail& row : allRows()) {
            if (row.file_path == path) {
                return row;
            }
        }
        return std::nullopt;
    }

    ViewNavigation navigation_;
    QString userId_;
};

TEST_F(JobIntake, ABurstOfTenJobsIsEveryOneSent) {
    // The spool files stay after their upload, as failed jobs' files do: they must not hold
    // the places of the newer ones.
    for (int i = 0; i < 10; ++i) {
        spoolJob(QStringLiteral("burst%1.ps").arg(i), 3 + i % 3);
    }
    navigation_.startPollThread();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return allCompleted(10); }, 240000))
        << allRows().size() << " rows";
    navigation_.stopPollThread();
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).size(), 10);
    EXPECT_EQ(QDir(sshd.uploadArea()).entryList(QDir::Files).size(), 10);
}

TEST_F(JobIntake, AJobFileTooOldIsShownFailedAndSentByTheUsersRetry) {
    const QString old = spoolJob(QStringLiteral("old.ps"), 600);
    navigation_.startPollThread();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return rowOf(old).has_value(); }, 30000));
    // Seen by later polls and by the retry of unfinished jobs, it is still not sent on its own.
    ASSERT_TRUE(pollsPass(2));
    navigation_.syncing();
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    navigation_.stopPollThread();
    const FileDetail row = *rowOf(old);
    EXPECT_EQ(row.file_status, "FAILED");
    EXPECT_EQ(row.user_id, userId_);
    EXPECT_TRUE(ClientRecorders::trackingWords(row.uuid).contains("PS_FILE_TOO_OLD"));
    EXPECT_TRUE(notifications().contains(QStringLiteral(
        "Process|Not sent, printed more than 3 minutes ago: old.ps. Retry it from the Quor menu "
        "to print it.")));
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());

    // The user's Retry in the panel sends it.
    PipelineExecutor::shared()
        .submitJob(row.uuid, row.file_path, QStringLiteral("panel retry"),
                   [] { PanelController::retryOperation(); })
        ->wait(120000);
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    EXPECT_EQ(rowOf(old)->file_status, "COMPLETED");
}

TEST_F(JobIntake, AClockSteppedBackDoesNotStopThePoll) {
    Clock::setNowForTesting(QDateTime::currentDateTime().addSecs(-600));
    // A format without an end mark: only its settling makes it whole.
    spoolFile(QStringLiteral("future.ps"), plainPostScript("future"),
              QDateTime::currentDateTime().addSecs(-5));
    navigation_.startPollThread();
    // Dated after the present moment, the file is watched until it has not changed for 2 s.
    ASSERT_TRUE(pollsPass(1));
    EXPECT_TRUE(allRows().empty());
    Clock::advanceForTesting(std::chrono::seconds(2));
    EXPECT_TRUE(RunLoop::spinUntil([&] { return allCompleted(1); }, 120000));
}

TEST_F(JobIntake, AJobFileWrittenInPlaceSlowlyIsTakenOnlyWhenWhole) {
    // The print system writes the document under its final name, a piece at a time, while the
    // poll runs; the test clock follows the real one as each piece lands. Without the filter's
    // opening exit sequence the job's format has no end mark: only its settling makes it whole.
    const QString path = spool_ + QStringLiteral("/slow.ps");
    const QByteArray content = template_.mid(9) + "%% slow job\n";
    ASSERT_TRUE(content.startsWith("@PJL"));
    Clock::setNowForTesting(QDateTime::currentDateTime());
    navigation_.startPollThread();
    std::atomic<bool> written{false};
    std::thread writer([&] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            written = true;
            return;
        }
        constexpr qsizetype kPiece = 512;
        for (qsizetype at = 0; at < content.size(); at += kPiece) {
            file.write(content.mid(at, kPiece));
            file.flush();
            Clock::setNowForTesting(QDateTime::currentDateTime());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Clock::setNowForTesting(QDateTime::currentDateTime());
        }
        written = true;
    });
    RunLoop::spinUntil([&] { return written.load(); }, 60000);
    writer.join();
    EXPECT_TRUE(allRows().empty()) << "taken while it was being written";
    Clock::advanceForTesting(std::chrono::seconds(2));
    ASSERT_TRUE(RunLoop::spinUntil([&] { return allCompleted(1); }, 120000))
        << allRows().size() << " rows";
    bool ok = false;
    EXPECT_EQ(GzipCompressor::gunzip(
                  TestEnvironment::readFile(uploaded(QStringLiteral("8001.prn.zip"))), &ok),
              content);
}

TEST_F(JobIntake, AJobFailedAtTheServiceCompletesOnItsOwnOnceTheServiceIsBack) {
    const QString path = failedAtTheService(QStringLiteral("outage.ps"));
    ASSERT_FALSE(path.isEmpty());

    // The service is back; no new job and no restart: time alone brings the retry.
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"},
                                                               {"fileId", 8101},
                                                               {"pSIPs", "127.0.0.1"},
                                                               {"pSSelectionLogic", "FIRST"}});
    // A poll saw the failed job and planned its retry.
    ASSERT_TRUE(pollsPass(1));
    EXPECT_EQ(rowOf(path)->file_status, "FAILED");
    Clock::advanceForTesting(std::chrono::seconds(31));
    EXPECT_TRUE(RunLoop::spinUntil(
        [&] { return rowOf(path)->file_status == QLatin1String("COMPLETED"); }, 120000));
}

// A registration the service keeps turning away for a while is sent again after a pause that
// doubles from one try to the next, not every half minute for as long as the service is away.
TEST_F(JobIntake, ARegistrationThatKeepsFailingIsTriedAfterADoublingPause) {
    UserDefaults::setValue(QStringLiteral("jobRetryLimitSeconds"), 900);
    Clock::setNowForTesting(QDateTime::currentDateTime());
    standIn.setReply(QStringLiteral("finalizeFileUpload"),
                     QJsonObject{{"mode", "status"}, {"status", 503}});
    const auto registrations = [&] {
        return standIn.requestsFor(QStringLiteral("finalizeFileUpload")).size();
    };
    const auto triedAgain = [&](qsizetype before) {
        return RunLoop::spinUntil([&] { return registrations() > before; }, 60000) &&
               PipelineExecutor::shared().waitUntilIdle(60000);
    };
    const QString path = spoolJob(QStringLiteral("doubling.ps"), 5);
    navigation_.startPollThread();
    ASSERT_TRUE(triedAgain(0));
    // First pause: 30 s.
    qsizetype before = registrations();
    ASSERT_TRUE(pollsPass(1));
    Clock::advanceForTesting(std::chrono::seconds(31));
    ASSERT_TRUE(triedAgain(before));
    // Second pause: 60 s, so 31 s later nothing is sent yet.
    before = registrations();
    ASSERT_TRUE(pollsPass(1));
    Clock::advanceForTesting(std::chrono::seconds(31));
    ASSERT_TRUE(pollsPass(3));
    EXPECT_EQ(registrations(), before);
    Clock::advanceForTesting(std::chrono::seconds(30));
    ASSERT_TRUE(triedAgain(before));

    // The service is back: the job completes, and the pause starts over for the next test.
    standIn.setReply(QStringLiteral("finalizeFileUpload"), QJsonObject{{"mode", "good"}});
    ASSERT_TRUE(pollsPass(1));
    Clock::advanceForTesting(std::chrono::seconds(121));
    EXPECT_TRUE(RunLoop::spinUntil(
        [&] { return rowOf(path)->file_status == QLatin1String("COMPLETED"); }, 60000))
        << rowOf(path)->file_status.toStdString();
    UserDefaults::setValue(QStringLiteral("jobRetryLimitSeconds"), 30);
}

// One notice per event and document: a job the client sends again on its own is told once,
// replacing its "Processing", and then shown "Retrying" in the panel with why, where it can be
// cancelled; its retries announce nothing, and a service that answered 503 is not said to be
// silent.
TEST_F(JobIntake, AJobTheClientSendsAgainOnItsOwnIsToldOnceAndShownRetrying) {
    const struct {
        const char* name;
        QJsonObject reply;
        QString why;
        QString rowReason;
    } cases[] = {
        {"silent", QJsonObject{{"mode", "noanswer"}},
         QStringLiteral("the print service could not be reached."),
         QStringLiteral("Service not reached")},
        {"maintenance", QJsonObject{{"mode", "status"}, {"status", 503}, {"body", "down"}},
         QStringLiteral("the print service is not available just now."),
         QStringLiteral("Service unavailable")},
    };
    UserDefaults::setValue(NetworkSettings::kSoapTimeoutKey, 0.5);
    Clock::setNowForTesting(QDateTime::currentDateTime());
    const QString document = QStringLiteral("Quarterly Report \u00e9t\u00e9");
    const auto triesEnded = [&](int requests) {
        return RunLoop::spinUntil(
                   [&] {
                       return standIn.requestsFor(QStringLiteral("generateID")).size() >= requests;
                   },
                   60000) &&
               PipelineExecutor::shared().waitUntilIdle(60000);
    };
    navigation_.startPollThread();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype toldBefore = notifications().size();
        standIn.setReply(QStringLiteral("generateID"), c.reply);
        int requests = standIn.requestsFor(QStringLiteral("generateID")).size();
        const QString path = spoolJob(QString::fromLatin1(c.name) + QStringLiteral(".ps"), 5);
        requests += 3;
        ASSERT_TRUE(triesEnded(requests));
        ASSERT_EQ(rowOf(path)->file_status, "FAILED");
        // Three retries of unfinished jobs, each after its pause.
        for (int retry = 0; retry < 3; ++retry) {
            ASSERT_TRUE(pollsPass(1));
            Clock::advanceForTesting(std::chrono::seconds(31));
            requests += 3;
            ASSERT_TRUE(triesEnded(requests));
        }
        ASSERT_EQ(rowOf(path)->file_status, "FAILED");

        const QStringList told = notifications().mid(toldBefore);
        const QString all = told.join(QLatin1Char('\n'));
        EXPECT_EQ(told.count(QStringLiteral("Processing|") + document), 1) << all.toStdString();
        EXPECT_EQ(told.filter(QStringLiteral("Not sent yet|")),
                  QStringList{QStringLiteral("Not sent yet|\u201c%1\u201d is not sent yet: %2 Quor "
                                             "sends it on its own as soon as it can.")
                                  .arg(document, c.why)})
            << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("Print job not sent"))) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("Upload failed"))) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("Login Failed"))) << all.toStdString();

        // The panel lists it with the jobs on their way: "Retrying", why, and its cancel.
        PanelController panel;
        panel.setHasActivePanel(true);
        panel.fetchFileArray();
        ASSERT_TRUE(RunLoop::spinUntil(
            [&] {
                const QList<QVariantMap> rows = PanelController::panelJobRows();
                return std::any_of(rows.begin(), rows.end(), [&](const QVariantMap& row) {
                    return row.value(QStringLiteral("uuid")).toString() == rowOf(path)->uuid;
                });
            },
            10000));
        const QList<QVariantMap> rows = PanelController::panelJobRows();
        int at = -1;
        for (int r = 0; r < rows.size(); ++r) {
            if (rows[r].value(QStringLiteral("uuid")).toString() == rowOf(path)->uuid) {
                at = r;
            }
        }
        ASSERT_GE(at, 1);
        EXPECT_EQ(rows[0].value(QStringLiteral("filestatus")).toString(), "Ready to Upload");
        auto* view = qobject_cast<DeskNSTableView*>(
            panel.tableView()->indexWidget(panel.model()->index(at, 0)));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->releaseCode->text(), "Retrying");
        EXPECT_EQ(view->updateTime->text(), c.rowReason);
        EXPECT_FALSE(view->updateTime->isHidden());
        EXPECT_FALSE(view->cancelPrint->isHidden());
        // The cancel removes it; nothing says it "has already completed".
        Alerts::setAnswerer([](const Alert&) { return 0; });
        view->cancelPrint->click();
        EXPECT_TRUE(RunLoop::spinUntil([&] { return !rowOf(path); }, 10000));
        Alerts::setAnswerer([](const Alert&) { return 1; });
        EXPECT_FALSE(
            notifications().join(QLatin1Char('\n')).contains(QStringLiteral("already completed")));
    }
}

// A client left alone after a job logs nothing: the job's kept spool file, still fresh for
// minutes, is neither registered again nor reported at every poll.
TEST_F(JobIntake, AnIdleClientAfterAJobLogsNothing) {
    const QString path = spoolJob(QStringLiteral("sent.ps"), 5);
    navigation_.startPollThread();
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] {
            const auto row = rowOf(path);
            return row && row->file_status == QLatin1String("COMPLETED");
        },
        120000));
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(60000));
    ASSERT_TRUE(QFile::exists(path));
    // The poll after the job may still say it ended; the ones after it have nothing to say.
    ASSERT_TRUE(pollsPass(2));
    LogCapture log;
    ASSERT_TRUE(pollsPass(5));
    const QString written = log.text();
    EXPECT_TRUE(written.isEmpty()) << written.left(4000).toStdString();
}

namespace {
// Takes the job store from the job's road once its spool file was checked, just before the job
// reads its recorded road: another process holding the store as long as those reads last.
class StoreTaker : public TrackingRecorder {
public:
    StoreTaker(std::function<void()> take, QString uuid)
        : take_(std::move(take)), uuid_(std::move(uuid)) {}
    void insertFileTrackingEntry(std::int64_t, const QString&, const QString& trackingStatus,
                                 const QString& uuid, const QString&) override {
        if (uuid == uuid_ && trackingStatus == QLatin1String("PS_FILE_PATH_VALID")) {
            take_();
        }
    }

private:
    std::function<void()> take_;
    QString uuid_;
};
} // namespace

TEST_F(JobIntake, AJobWhoseRoadCouldNotBeReadIsRetriedInTheSameRunOnceTheStoreAnswers) {
    Clock::setNowForTesting(QDateTime::currentDateTime());
    // A client killed after it sent the registration left the job "PROCESSING" with its road.
    const QString job = storedJob(QStringLiteral("held.ps"), QStringLiteral("Y"), userId_);
    ASSERT_NO_FATAL_FAILURE(recordRoad(job, JobRoadRecord::Step::RegistrationSent, 8500));

    DatabaseController::setBusyTimeoutMs(100);
    SQLite::Database holder(QFile::encodeName(DatabaseController().storeFile()).toStdString(),
                            SQLite::OPEN_READWRITE);
    std::atomic<bool> held{false};
    TrackingRecorder::setFactory([&] {
        return std::make_unique<StoreTaker>(
            [&] {
                if (!held.exchange(true)) {
                    holder.exec("BEGIN EXCLUSIVE");
                }
            },
            job);
    });
    navigation_.syncing();
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    TrackingRecorder::setFactory(nullptr);
    ASSERT_TRUE(held.load());
    holder.exec("COMMIT");
    DatabaseController::setBusyTimeoutMs(15000);
    ASSERT_EQ(rowOf(spool_ + QStringLiteral("/held.ps"))->file_status, "PROCESSING");
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).isEmpty());

    // The store answers again; no restart, no new job: the retry of unfinished jobs takes it.
    navigation_.startPollThread();
    // A poll saw the failed job and planned its retry.
    ASSERT_TRUE(pollsPass(1));
    Clock::advanceForTesting(std::chrono::seconds(31));
    EXPECT_TRUE(RunLoop::spinUntil(
        [&] { return rowOf(spool_ + QStringLiteral("/held.ps"))->file_status == "COMPLETED"; },
        60000));
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());
    const auto registrations = standIn.requestsFor(QStringLiteral("finalizeFileUpload"));
    ASSERT_EQ(registrations.size(), 1);
    EXPECT_EQ(field(registrations.front(), QStringLiteral("fileID")), "8500");
}

TEST_F(JobIntake, AJobFailedBeforeTheUserHadAnIdIsRetriedAndTheRetryGivesIt) {
    // Credentials restored from the settings archive carry no user id yet.
    UserDefaults::remove(QStringLiteral("userIdSession"));
    const QString path = failedAtTheService(QStringLiteral("before-id.ps"));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(rowOf(path)->user_id.isEmpty());

    // The service is back; no other job, no restart: the retry's sign-in gives the user id.
    issueIds(8201, 5);
    // A poll saw the failed job and planned its retry.
    ASSERT_TRUE(pollsPass(1));
    Clock::advanceForTesting(std::chrono::seconds(31));
    EXPECT_TRUE(RunLoop::spinUntil(
        [&] { return rowOf(path)->file_status == QLatin1String("COMPLETED"); }, 60000))
        << rowOf(path)->file_status.toStdString();
    EXPECT_EQ(rowOf(path)->user_id, userId_);
    EXPECT_EQ(UserDefaults::string(QStringLiteral("userIdSession")), userId_);
}

namespace {
// How the client comes to look at a file it first saw while it settled only after the age limit.
enum class LateLook {
    ClockSteppedForward, // the clock steps 600 s forward between two polls
    PollHeldByAJob,      // the poll that saw it runs a job whose authorisation the clock
                         // outlasts by 200 s
};
} // namespace

class JobIntakeLateLook : public JobIntake, public ::testing::WithParamInterface<LateLook> {};

TEST_P(JobIntakeLateLook, AFileFirstSeenWhileItSettledIsNeverTooOld) {
    const QDateTime start = QDateTime::currentDateTime();
    Clock::setNowForTesting(start);
    // Written a second before the first poll: still settling when that poll sees it.
    const QString settling =
        spoolFile(QStringLiteral("settling.ps"), plainPostScript("settling"), start.addSecs(-1));
    if (GetParam() == LateLook::PollHeldByAJob) {
        // A whole job beside it, taken by the same poll; its authorisation is answered late.
        spoolFile(QStringLiteral("first.ps"), template_ + "%% job first.ps\n", start.addSecs(-5));
        standIn.setReply(QStringLiteral("generateID"),
                         QJsonArray{QJsonObject{{"mode", "good"},
                                                {"fileId", 8001},
                                                {"pSIPs", "127.0.0.1"},
                                                {"pSSelectionLogic", "FIRST"},
                                                {"delay", 3}},
                                    QJsonObject{{"mode", "good"},
                                                {"fileId", 8002},
                                                {"pSIPs", "127.0.0.1"},
                                                {"pSSelectionLogic", "FIRST"}}});
        navigation_.startPollThread();
        ASSERT_TRUE(RunLoop::spinUntil(
            [&] { return !standIn.requestsFor(QStringLiteral("generateID")).isEmpty(); }, 60000));
        // The poll's own job is still in its authorisation: the folder's later looks are the
        // passes the poll makes while it waits for that job.
        EXPECT_TRUE(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).isEmpty());
        Clock::advanceForTesting(std::chrono::seconds(200));
    } else {
        navigation_.startPollThread();
        ASSERT_TRUE(RunLoop::spinUntil([&] { return navigation_.pollsEnded() >= 1; }, 60000));
        EXPECT_FALSE(rowOf(settling).has_value()) << "taken before it settled";
        Clock::advanceForTesting(std::chrono::seconds(600));
    }
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] {
            const auto row = rowOf(settling);
            return row && (row->file_status == QLatin1String("COMPLETED") ||
                           row->file_status == QLatin1String("FAILED"));
        },
        120000));
    const FileDetail row = *rowOf(settling);
    EXPECT_EQ(row.file_status, "COMPLETED");
    EXPECT_FALSE(ClientRecorders::trackingWords(row.uuid).contains("PS_FILE_TOO_OLD"));
}

INSTANTIATE_TEST_SUITE_P(Intake, JobIntakeLateLook,
                         ::testing::Values(LateLook::ClockSteppedForward, LateLook::PollHeldByAJob),
                         [](const auto& info) {
                             return info.param == LateLook::ClockSteppedForward
                                        ? std::string("ClockSteppedForward")
                                        : std::string("PollHeldByAJob");
                         });

TEST_F(JobIntake, AJobFileWrittenWithALongPauseIsTakenWholeOnceItsEndMarkIsThere) {
    // The filter's job ends with its "@PJL EOJ" line and an exit sequence; the print system
    // writes the first half, pauses longer than the settling time, then writes the rest.
    const QByteArray content = template_ + "%% paused job\n";
    const qsizetype trailer = content.lastIndexOf("@PJL EOJ");
    ASSERT_GT(trailer, 0);
    const QByteArray firstHalf = content.left(trailer / 2);
    Clock::setNowForTesting(QDateTime::currentDateTime());
    const QString path = spoolFile(QStringLiteral("paused.ps"), firstHalf, Clock::now());
    navigation_.startPollThread();
    ASSERT_TRUE(pollsPass(1));
    Clock::advanceForTesting(std::chrono::seconds(5));
    ASSERT_TRUE(pollsPass(2));
    EXPECT_TRUE(allRows().empty()) << "taken without its end";
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(content.mid(firstHalf.size()));
    file.close();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return allCompleted(1); }, 120000))
        << allRows().size() << " rows";
    bool ok = false;
    EXPECT_EQ(GzipCompressor::gunzip(
                  TestEnvironment::readFile(uploaded(QStringLiteral("8001.prn.zip"))), &ok),
              content);
    for (const QString& alert : alertTexts()) {
        EXPECT_FALSE(alert.contains(QStringLiteral("Paper size"))) << alert.toStdString();
    }
}

TEST_F(JobIntake, AJobFileWhoseWriterStoppedBeforeItsEndIsToldIncompleteAndKept) {
    const QByteArray content = template_ + "%% stopped job\n";
    const QByteArray firstHalf = content.left(content.lastIndexOf("@PJL EOJ") / 2);
    Clock::setNowForTesting(QDateTime::currentDateTime());
    const QString path = spoolFile(QStringLiteral("stopped.ps"), firstHalf, Clock::now());
    navigation_.startPollThread();
    ASSERT_TRUE(pollsPass(1));
    Clock::advanceForTesting(std::chrono::seconds(200));
    ASSERT_TRUE(RunLoop::spinUntil([&] { return rowOf(path).has_value(); }, 60000));
    ASSERT_TRUE(pollsPass(1));
    const FileDetail row = *rowOf(path);
    EXPECT_EQ(row.file_status, "FAILED");
    EXPECT_EQ(row.user_id, userId_);
    const QStringList words = ClientRecorders::trackingWords(row.uuid);
    EXPECT_TRUE(words.contains("PS_FILE_INCOMPLETE")) << words.join(' ').toStdString();
    EXPECT_FALSE(words.contains("PS_FILE_TOO_OLD"));
    EXPECT_TRUE(QFile::exists(path)) << "a document never written whole was deleted";
    EXPECT_TRUE(notifications().contains(
        QStringLiteral("Process|Not sent, the document was not written to the end: stopped.ps. "
                       "Retry it from the Quor menu to print it.")))
        << notifications().join('\n').toStdString();
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());

    // Its writer finishes it after all: the job is sent whole, once.
    spoolFile(QStringLiteral("stopped.ps"), content, Clock::now());
    ASSERT_TRUE(RunLoop::spinUntil([&] { return allCompleted(1); }, 120000))
        << rowOf(path)->file_status.toStdString();
    EXPECT_EQ(rowOf(path)->uuid, row.uuid);
    bool ok = false;
    EXPECT_EQ(GzipCompressor::gunzip(
                  TestEnvironment::readFile(uploaded(QStringLiteral("8001.prn.zip"))), &ok),
              content);
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).size(), 1);
}

// A document printed while the poll's own job waits for its registration is listed at once,
// as waiting, with the time it was printed; it is sent after the first.
TEST_F(JobIntake, AJobPrintedWhileAnotherIsRegisteredIsListedAsWaitingAtOnce) {
    standIn.setReply(
        QStringLiteral("finalizeFileUpload"),
        QJsonArray{QJsonObject{{"mode", "good"}, {"delay", 10}}, QJsonObject{{"mode", "good"}}});
    const QString first = spoolJob(QStringLiteral("first.ps"), 5);
    navigation_.startPollThread();
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return !standIn.requestsFor(QStringLiteral("finalizeFileUpload")).isEmpty(); },
        60000));

    const QDateTime printed = QDateTime::currentDateTime().addSecs(-2);
    const QString second =
        spoolFile(QStringLiteral("second.ps"), template_ + "%% second\n", printed);
    // Not read yet, it is listed by the name its file carries, from the time it was printed.
    const QString shown = QStringLiteral("Quarterly Report \u00e9t\u00e9");
    PanelController panel;
    QString firstWhenListed;
    const bool listed = RunLoop::spinUntil(
        [&] {
            panel.fetchFileArray();
            WindowStoreReads::waitUntilIdle(10000);
            for (const QVariantMap& row : PanelController::panelJobRows()) {
                if (row.value(QStringLiteral("filename")).toString() == shown &&
                    row.value(QStringLiteral("waiting")).toBool()) {
                    firstWhenListed = rowOf(first)->file_status;
                    return true;
                }
            }
            return false;
        },
        60000);
    ASSERT_TRUE(listed) << "never listed as waiting from " << shown.toStdString();
    EXPECT_EQ(firstWhenListed, "PROCESSING") << "listed only once the first job had ended";
    ASSERT_TRUE(rowOf(second).has_value());
    EXPECT_EQ(rowOf(second)->insert_dt, printed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    ASSERT_TRUE(RunLoop::spinUntil([&] { return allCompleted(2); }, 120000));
    const auto registrations = standIn.requestsFor(QStringLiteral("finalizeFileUpload"));
    ASSERT_EQ(registrations.size(), 2);
    EXPECT_EQ(field(registrations.front(), QStringLiteral("fileID")), "8001");
    EXPECT_EQ(field(registrations.back(), QStringLiteral("fileID")), "8002");
    EXPECT_TRUE(rowOf(second).has_value());
}

namespace {
// Another process holding the job store locked, as long as the object lives or until released.
class HeldStore {
public:
    HeldStore()
        : holder_(QFile::encodeName(DatabaseController().storeFile()).toStdString(),
                  SQLite::OPEN_READWRITE) {
        holder_.exec("BEGIN EXCLUSIVE");
        held_ = true;
    }
    ~HeldStore() { release(); }
    void release() {
        if (held_) {
            holder_.exec("COMMIT");
            held_ = false;
        }
    }

private:
    SQLite::Database holder_;
    bool held_ = false;
};
} // namespace

TEST_F(JobIntake, AJobLeftUnfinishedIsRetriedInTheRunWhenTheStoreWasBusyAtTheStart) {
    Clock::setNowForTesting(QDateTime::currentDateTime());
    // A client killed after it sent the registration left the job "PROCESSING" with its road.
    const QString job = storedJob(QStringLiteral("killed.ps"), QStringLiteral("Y"), userId_);
    ASSERT_NO_FATAL_FAILURE(recordRoad(job, JobRoadRecord::Step::RegistrationSent, 8600));
    const QString path = spool_ + QStringLiteral("/killed.ps");

    // The next start's retry meets the store held by another process.
    DatabaseController::setBusyTimeoutMs(100);
    auto held = std::make_unique<HeldStore>();
    navigation_.syncing();
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    held.reset();
    DatabaseController::setBusyTimeoutMs(15000);
    ASSERT_EQ(rowOf(path)->file_status, "PROCESSING");
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).isEmpty());

    // The store answers again; no restart, no new job: the retry of unfinished jobs takes it.
    navigation_.startPollThread();
    ASSERT_TRUE(pollsPass(1));
    Clock::advanceForTesting(std::chrono::seconds(31));
    EXPECT_TRUE(RunLoop::spinUntil(
        [&] { return rowOf(path)->file_status == QLatin1String("COMPLETED"); }, 60000))
        << rowOf(path)->file_status.toStdString();
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());
    const auto registrations = standIn.requestsFor(QStringLiteral("finalizeFileUpload"));
    ASSERT_EQ(registrations.size(), 1);
    EXPECT_EQ(field(registrations.front(), QStringLiteral("fileID")), "8600");
}

TEST_F(JobIntake, OldFilesMetByABusyStoreAreRegisteredInTheRunOnceItAnswers) {
    Clock::setNowForTesting(QDateTime::currentDateTime());
    constexpr int kOld = 300;
    for (int i = 0; i < kOld; ++i) {
        spoolFile(QStringLiteral("old%1.ps").arg(i, 4, 10, QLatin1Char('0')),
                  template_ + "%% old job\n", Clock::now().addSecs(-3600 - i));
    }
    DatabaseController::setBusyTimeoutMs(100);
    auto held = std::make_unique<HeldStore>();
    navigation_.startPollThread();
    ASSERT_TRUE(pollsPass(2));
    held.reset();
    DatabaseController::setBusyTimeoutMs(15000);
    EXPECT_TRUE(allRows().empty());

    // Released: the same run registers every one of them and tells the user.
    ASSERT_TRUE(
        RunLoop::spinUntil([&] { return static_cast<int>(allRows().size()) == kOld; }, 60000))
        << allRows().size() << " rows";
    for (const FileDetail& row : allRows()) {
        EXPECT_EQ(row.file_status, "FAILED");
    }
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] {
            return notifications()
                       .filter(QStringLiteral("printed more than 3 minutes ago"))
                       .size() == 1;
        },
        60000))
        << notifications().join('\n').toStdString();
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());
}

TEST_F(JobIntake, ASpoolFileLeftByAJobKilledRightAfterItCompletedGoesAtTheNextStart) {
    BundleConfig::shared().alwaysDeleteFiles.set(QStringLiteral("true"));
    Clock::setNowForTesting(QDateTime::currentDateTime());
    // Killed between the row's "COMPLETED" and the removal of its files: the record of the
    // registered road is still there, and so is the spool file.
    const QString job = storedJob(QStringLiteral("done.ps"), QStringLiteral("Y"), userId_);
    ASSERT_NO_FATAL_FAILURE(recordRoad(job, JobRoadRecord::Step::Registered, 8700));
    DatabaseController().updateFilePercentage(QStringLiteral("COMPLETED"), job,
                                              QStringLiteral("100"));
    const QString path = spool_ + QStringLiteral("/done.ps");
    ASSERT_TRUE(QFile::exists(path));

    // The next start's retry.
    navigation_.syncing();
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    EXPECT_FALSE(QFile::exists(path)) << "the spool file waits for the four-day clean-up";
    EXPECT_FALSE(DatabaseController().fetchJobRoad(job).has_value());
    EXPECT_EQ(rowOf(path)->file_status, "COMPLETED");
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).isEmpty());
}

TEST_F(JobIntake, AJobsRecordedStepIsInTheStoreBeforeEachOfItsRegistrationsLeaves) {
    // The answers come late, so the store is looked at while each request is out.
    standIn.setReply(QStringLiteral("finalizePSFileUpload"), QJsonObject{{"delay", 20}});
    standIn.setReply(QStringLiteral("finalizeFileUpload"), QJsonObject{{"delay", 20}});
    const QString path = spoolJob(QStringLiteral("recorded.ps"), 5);
    navigation_.startPollThread();
    auto stepWhenSent = [&](const QString& operation) {
        EXPECT_TRUE(
            RunLoop::spinUntil([&] { return !standIn.requestsFor(operation).isEmpty(); }, 120000))
            << operation.toStdString();
        const std::optional<FileDetail> row = rowOf(path);
        EXPECT_TRUE(row);
        const std::optional<JobRoadRecord> record =
            row ? DatabaseController().fetchJobRoad(row->uuid) : std::nullopt;
        EXPECT_TRUE(record) << operation.toStdString();
        EXPECT_EQ(row ? row->file_id : QString(), QStringLiteral("8001"));
        return record ? record->step : JobRoadRecord::Step::None;
    };
    EXPECT_EQ(stepWhenSent(QStringLiteral("finalizePSFileUpload")), JobRoadRecord::Step::Uploaded);
    EXPECT_EQ(stepWhenSent(QStringLiteral("finalizeFileUpload")),
              JobRoadRecord::Step::RegistrationSent);
    ASSERT_TRUE(RunLoop::spinUntil([&] { return allCompleted(1); }, 120000));
}
