#include "WholeRoadFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/upload/UploadSettings.h"
#include "client/shell/panel/PanelController.h"
#include "client/store/CommitPoints.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/GzipCompressor.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QSet>

#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>

// A job that stopped part-way (a failed try, or a client killed mid-road: both leave the same
// record) is taken up again by the retry after its last recorded step, with the file id it was
// issued, so the service registers one document once and the print server holds one file.
class JobResume : public WholeRoadFixture {
protected:
    void SetUp() override {
        WholeRoadFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        userId_ = signedInUser();
        standIn.setReply(QStringLiteral("generateID"),
                         QJsonArray{generateId(4242), generateId(4343)});
    }

    static QJsonObject generateId(qint64 fileId) {
        return QJsonObject{{"mode", "good"},
                           {"fileId", fileId},
                           {"pSIPs", "127.0.0.1"},
                           {"pSSelectionLogic", "FIRST"}};
    }
    // One run of the retry of unuploaded jobs, to its end.
    void retry() {
        ViewNavigation navigation;
        navigation.syncing();
        ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    }
    // The retry of one job from its line in the panel, to its end.
    void retryFromThePanel(const QString& job) {
        const QString path = DatabaseController().fetchFileDetails(job).front().file_path;
        PipelineExecutor::shared()
            .submitJob(job, path, QStringLiteral("panel retry"),
                       [] { PanelController::retryOperation(); })
            ->wait(120000);
        ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    }
    QString state(const QString& job) const {
        const std::vector<FileDetail> rows = DatabaseController().fetchFileDetails(job);
        return rows.empty() ? QStringLiteral("gone") : rows.front().file_status;
    }
    QList<QString> fieldsOf(const QString& operation, const QString& name) const {
        QList<QString> values;
        for (const QJsonObject& request : standIn.requestsFor(operation)) {
            values << field(request, name);
        }
        return values;
    }
    QStringList serverFiles() const { return QDir(sshd.uploadArea()).entryList(QDir::Files); }

    QString userId_;
};

TEST_F(JobResume, AJobStoppedAfterAStepGoesOnFromItWithItsFileId) {
    struct Case {
        const char* name;
        JobRoadRecord::Step recorded;
        bool fromThePanel; // else the retry of every unuploaded job
    };
    const Case cases[] = {
        {"the upload did not reach the print server", JobRoadRecord::Step::Compressed, true},
        {"the print server did not answer its registration", JobRoadRecord::Step::Uploaded, false},
        {"the service did not answer the registration", JobRoadRecord::Step::RegistrationSent,
         false},
    };
    const int sshdPort = sshd.port();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = static_cast<int>(standIn.requests().size());
        standIn.setReply(QStringLiteral("generateID"), generateId(5000 + int(c.recorded)));
        const qint64 fileId = 5000 + int(c.recorded);
        const QString job = storedJob(QStringLiteral("job%1.ps").arg(int(c.recorded)),
                                      QStringLiteral("Y"), userId_);
        const QString remote = QStringLiteral("%1.prn.zip").arg(fileId);
        if (c.recorded == JobRoadRecord::Step::Compressed) {
            // Nothing listens there; and a killed earlier try left part of the file behind.
            UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPortKey), 1);
            ASSERT_TRUE(TestEnvironment::writeFile(uploaded(remote), QByteArray(100, 'x')));
        } else if (c.recorded == JobRoadRecord::Step::Uploaded) {
            standIn.setReply(QStringLiteral("finalizePSFileUpload"),
                             QJsonObject{{"mode", "status"}, {"status", 503}});
        } else {
            standIn.setReply(QStringLiteral("finalizeFileUpload"),
                             QJsonObject{{"mode", "status"}, {"status", 503}});
        }
        retry();
        ASSERT_EQ(state(job), "FAILED");
        const std::optional<JobRoadRecord> record = DatabaseController().fetchJobRoad(job);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->step, c.recorded);
        EXPECT_EQ(record->fileId, fileId);

        UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPortKey), sshdPort);
        standIn.setReply(QStringLiteral("finalizePSFileUpload"), QJsonObject{{"mode", "good"}});
        standIn.setReply(QStringLiteral("finalizeFileUpload"), QJsonObject{{"mode", "good"}});
        if (c.fromThePanel) {
            retryFromThePanel(job);
        } else {
            retry();
        }

        EXPECT_EQ(state(job), "COMPLETED");
        EXPECT_FALSE(DatabaseController().fetchJobRoad(job));
        const QList<QJsonObject> requests = standIn.requests().mid(before);
        int authorisations = 0;
        QSet<QString> registered;
        for (const QJsonObject& request : requests) {
            const QString operation = request.value(QStringLiteral("operation")).toString();
            authorisations += operation == QLatin1String("generateID") ? 1 : 0;
            if (operation == QLatin1String("finalizeFileUpload")) {
                registered.insert(field(request, "fileID"));
            }
        }
        EXPECT_EQ(authorisations, 1);
        EXPECT_EQ(registered, QSet<QString>{QString::number(fileId)});
        bool ok = false;
        EXPECT_EQ(GzipCompressor::gunzip(TestEnvironment::readFile(uploaded(remote)), &ok),
                  contents_.value(spool_ + QStringLiteral("/job%1.ps").arg(int(c.recorded))));
        EXPECT_TRUE(ok);
    }
    // One file per job, each under its one id.
    EXPECT_EQ(serverFiles().size(), 3) << serverFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_F(JobResume, ARefusedRegistrationStartsOverAndAnAbandonedIdIsReported) {
    // The service refuses the first registration: the next try is a new job for the service.
    const QString refused = storedJob(QStringLiteral("refused.ps"), QStringLiteral("Y"), userId_);
    standIn.setReply(QStringLiteral("finalizeFileUpload"),
                     QJsonArray{QJsonObject{{"mode", "good"}, {"return", "false"}},
                                QJsonObject{{"mode", "good"}}});
    retry();
    ASSERT_EQ(state(refused), "FAILED");
    EXPECT_FALSE(DatabaseController().fetchJobRoad(refused));
    // A refusal is told and final: the student's Retry sends it again.
    retryFromThePanel(refused);
    EXPECT_EQ(state(refused), "COMPLETED");
    EXPECT_EQ(fieldsOf(QStringLiteral("finalizeFileUpload"), QStringLiteral("fileID")),
              (QList<QString>{QStringLiteral("4242"), QStringLiteral("4343")}));
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("reportError")).isEmpty());

    // A job removed by the user after its upload and before its registration: the service
    // hears that its id was given up.
    standIn.setReply(QStringLiteral("generateID"), generateId(4444));
    standIn.setReply(QStringLiteral("finalizePSFileUpload"), QJsonObject{{"mode", "fault"}});
    const QString removed = storedJob(QStringLiteral("removed.ps"), QStringLiteral("Y"), userId_);
    retry();
    ASSERT_EQ(state(removed), "FAILED");
    ASSERT_TRUE(DatabaseController().deleteDocsId(removed));
    retry();
    // The failed tries made their own reports; the one about the given-up id says so.
    auto abandonment = [&]() -> std::optional<QJsonObject> {
        for (const QJsonObject& request : standIn.requestsFor(QStringLiteral("reportError"))) {
            if (field(request, "message").contains(QStringLiteral("abandoned"))) {
                return request;
            }
        }
        return std::nullopt;
    };
    ASSERT_TRUE(RunLoop::spinUntil([&] { return abandonment().has_value(); }, 15000));
    EXPECT_EQ(field(*abandonment(), "fileId"), "4444");
    EXPECT_TRUE(field(*abandonment(), "message").contains("file id 4444 abandoned"));
    EXPECT_FALSE(DatabaseController().fetchJobRoad(removed));
}

TEST_F(JobResume, AJobRegisteredBeforeTheClientSavedItCompletesWithoutAnotherRegistration) {
    const QString job = storedJob(QStringLiteral("registered.ps"), QStringLiteral("Y"), userId_);
    JobRoadRecord record;
    record.uuid = job;
    record.step = JobRoadRecord::Step::Registered;
    record.fileId = 4242;
    record.printServers = QStringLiteral("127.0.0.1");
    ASSERT_TRUE(DatabaseController().recordJobRoad(record));

    retry();
    EXPECT_EQ(state(job), "COMPLETED");
    EXPECT_EQ(DatabaseController().fetchFileDetails(job).front().file_status_percentage, "100");
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).isEmpty());
    EXPECT_FALSE(DatabaseController().fetchJobRoad(job));
}

TEST_F(JobResume, ALaunchRemovesTheRecordAndCopyOfAJobCompletedBeforeItsRecordWent) {
    // Killed between the job's "COMPLETED" and the removal of its record: both stay behind.
    const QString copies = Folders::applicationSupport() + QStringLiteral("/QUOR");
    ASSERT_TRUE(QDir().mkpath(copies));
    auto recorded = [&](const QString& job, JobRoadRecord::Step step, qint64 fileId) {
        JobRoadRecord record;
        record.uuid = job;
        record.step = step;
        record.fileId = fileId;
        record.printServers = QStringLiteral("127.0.0.1");
        record.compressedPath = copies + QStringLiteral("/tav_%1.prn.zip").arg(job);
        EXPECT_TRUE(TestEnvironment::writeFile(record.compressedPath, QByteArray(64, 'z')));
        EXPECT_TRUE(DatabaseController().recordJobRoad(record));
        return record.compressedPath;
    };
    const QString done = storedJob(QStringLiteral("done.ps"), QStringLiteral("Y"), userId_);
    DatabaseController().updateFilePercentage(QStringLiteral("COMPLETED"), done,
                                              QStringLiteral("100"));
    const QString doneCopy = recorded(done, JobRoadRecord::Step::Registered, 4141);
    // Waiting for a sign-in, so the retry leaves it where it is.
    const QString waiting = storedJob(QStringLiteral("waiting.ps"), QStringLiteral("N"), userId_);
    const QString waitingCopy = recorded(waiting, JobRoadRecord::Step::Compressed, 4242);

    retry();

    EXPECT_FALSE(DatabaseController().fetchJobRoad(done));
    EXPECT_FALSE(QFile::exists(doneCopy));
    EXPECT_EQ(state(done), "COMPLETED");
    const std::optional<JobRoadRecord> kept = DatabaseController().fetchJobRoad(waiting);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->step, JobRoadRecord::Step::Compressed);
    EXPECT_EQ(kept->fileId, 4242);
    EXPECT_TRUE(QFile::exists(waitingCopy));
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("reportError")).isEmpty());
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).isEmpty());
}

TEST_F(JobResume, AJobResumedFromItsIssuedIdCompletesWithItsIdAndReleaseCodeInItsRow) {
    // Killed between the record of its id and the stamp of its row.
    const QString job = storedJob(QStringLiteral("issued.ps"), QStringLiteral("Y"), userId_);
    ASSERT_NO_FATAL_FAILURE(recordRoad(job, JobRoadRecord::Step::IdIssued, 4600));
    ASSERT_TRUE(DatabaseController().fetchFileDetails(job).front().file_id.isEmpty());

    retry();
    const FileDetail row = DatabaseController().fetchFileDetails(job).front();
    EXPECT_EQ(row.file_status, "COMPLETED");
    EXPECT_EQ(row.file_id, "4600");
    EXPECT_FALSE(row.release_code.isEmpty());
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());
    EXPECT_EQ(fieldsOf(QStringLiteral("finalizeFileUpload"), QStringLiteral("fileID")),
              QList<QString>{QStringLiteral("4600")});
}

// A failure told to the student as theirs to act on is final: the retry of unfinished jobs,
// however often it runs, sends nothing more for the job and tells nothing more; the student's
// Retry sends it again.
TEST_F(JobResume, AFailureToldToTheStudentIsFinalUntilTheirRetry) {
    const QJsonObject refused{{"mode", "good"}, {"return", "false"}};
    const QJsonObject fault{{"mode", "fault"}, {"faultstring", "File rejected"}};
    const struct {
        const char* name;
        const char* operation;
        QJsonObject failure;
    } cases[] = {
        {"the print server refuses the registration", "finalizePSFileUpload", refused},
        {"the service refuses the registration", "finalizeFileUpload", refused},
        {"the service answers every try with a fault", "finalizeFileUpload", fault},
    };
    int job = 0;
    for (const auto& [name, operation, failure] : cases) {
        SCOPED_TRACE(name);
        ++job;
        standIn.setReply(QStringLiteral("generateID"), generateId(6000 + job));
        standIn.setReply(QStringLiteral("finalizePSFileUpload"), QJsonObject{{"mode", "good"}});
        standIn.setReply(QStringLiteral("finalizeFileUpload"), QJsonObject{{"mode", "good"}});
        standIn.setReply(QString::fromLatin1(operation), failure);
        const QString stored =
            storedJob(QStringLiteral("final%1.ps").arg(job), QStringLiteral("Y"), userId_);
        const int toldBefore =
            static_cast<int>(notifications().filter("Print job not sent|").size());
        retry();
        ASSERT_EQ(state(stored), "FAILED");
        EXPECT_EQ(notifications().filter("Print job not sent|").size(), toldBefore + 1);

        // The peer would take it now; only the student may send it again. (The report of the
        // failure's abandoned file id goes on its own and may arrive later: the job's own
        // requests are counted.)
        standIn.setReply(QString::fromLatin1(operation), QJsonObject{{"mode", "good"}});
        const auto jobRequests = [this] {
            qsizetype sent = 0;
            for (const char* step : {"generateID", "finalizePSFileUpload", "finalizeFileUpload"}) {
                sent += standIn.requestsFor(QString::fromLatin1(step)).size();
            }
            return sent;
        };
        const qsizetype requests = jobRequests();
        retry();
        retry();
        EXPECT_EQ(jobRequests(), requests);
        EXPECT_EQ(state(stored), "FAILED");
        EXPECT_EQ(notifications().filter("Print job not sent|").size(), toldBefore + 1);

        retryFromThePanel(stored);
        EXPECT_EQ(state(stored), "COMPLETED");
    }
}

// The student's Retry of a job already on the print server whose spool file is gone meanwhile:
// the file is not needed any more, so the job is registered from its recorded road under its
// own file id, not deleted and its id reported abandoned.
TEST_F(JobResume, TheStudentsRetryRegistersAnUploadedJobWhoseSpoolFileIsGone) {
    const QString job = storedJob(QStringLiteral("uploaded.ps"), QStringLiteral("Y"), userId_);
    ASSERT_NO_FATAL_FAILURE(recordRoad(job, JobRoadRecord::Step::Uploaded, 4700));
    DatabaseController().updateFilePercentage(QStringLiteral("FAILED"), job, QStringLiteral("60"));
    DatabaseController().markWaitsForUser(job);
    const QString path = DatabaseController().fetchFileDetails(job).front().file_path;
    ASSERT_TRUE(QFile::remove(path));

    PanelController panel;
    QPushButton button;
    button.setProperty("alternateTitle", job);
    button.setProperty("identifier", path);
    panel.retryUpload(&button);
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return state(job) == QLatin1String("COMPLETED") || state(job) == "gone"; }, 120000))
        << state(job).toStdString();
    EXPECT_EQ(state(job), "COMPLETED");
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());
    EXPECT_EQ(fieldsOf(QStringLiteral("finalizeFileUpload"), QStringLiteral("fileID")),
              QList<QString>{QStringLiteral("4700")});
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
}

// Another process holds the job store when the service's answer to the retry's sign-in comes:
// the answer waits for the store and the signed-in user keeps the id their jobs carry; the job
// is sent and its row completed with its file id.
TEST_F(JobResume, ASignInAnswerMetByAHeldStoreKeepsTheUsersIdAndTheJobsStamps) {
    DatabaseController::setBusyTimeoutMs(100);
    const QString job = storedJob(QStringLiteral("held.ps"), QStringLiteral("Y"), userId_);
    QJsonObject answer = generateId(7001);
    answer.insert(QStringLiteral("delay"), 2);
    standIn.setReply(QStringLiteral("generateID"), answer);
    const std::int64_t refusals = CommitPoints::refusalsWaitedOut();
    ViewNavigation navigation;
    navigation.syncing();
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return !standIn.requestsFor(QStringLiteral("generateID")).isEmpty(); }, 60000));
    {
        SQLite::Database holder(Folders::jobStoreFile().toStdString(), SQLite::OPEN_READWRITE);
        holder.exec("BEGIN EXCLUSIVE");
        ASSERT_TRUE(RunLoop::spinUntil(
            [&] { return CommitPoints::refusalsWaitedOut() >= refusals + 2; }, 60000));
        holder.exec("ROLLBACK");
    }
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    DatabaseController::setBusyTimeoutMs(15000);
    EXPECT_EQ(UserDefaults::string(QStringLiteral("userIdSession")), userId_);
    const std::vector<FileDetail> rows = DatabaseController().fetchFileDetails(job);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().file_status, "COMPLETED");
    EXPECT_EQ(rows.front().file_id, "7001");
    EXPECT_EQ(rows.front().user_id, userId_);
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).size(), 1);
}
