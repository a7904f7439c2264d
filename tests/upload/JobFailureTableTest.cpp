#include "WholeRoadFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/service/StoredPassword.h"
#include "client/shell/panel/PanelController.h"
#include "client/state/JobCancel.h"
#include "client/state/JobRetryWatch.h"
#include "client/store/CommitPoints.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkSettings.h"

#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <vector>

namespace {

// Every kind of answer at every request that sends a job, through the whole road (the service
// stand-in's scripted answers, the real sshd): what the student is told, once, and whether the
// client sends the job again on its own or leaves it to the student.
class JobFailureTable : public WholeRoadFixture {
protected:
    void SetUp() override {
        WholeRoadFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        userId_ = signedInUser();
        // A reply that does not come is given up after half a second, not the shipped time.
        UserDefaults::setValue(NetworkSettings::kSoapTimeoutKey, 0.5);
    }

    // ann signs in again, the same account.
    void signBackIn() const {
        UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("ann@school.edu"));
        StoredPassword::store(QStringLiteral("pw"));
        UserDefaults::setValue(QStringLiteral("userIdSession"), userId_);
    }
    // One run of the retry of unuploaded jobs (the client's own), to its end.
    static void retry() {
        ViewNavigation navigation;
        navigation.syncing();
        ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    }
    // The student's Retry of the job from its line in the panel, to its end.
    static void retryFromThePanel(const QString& job) {
        const QString path = DatabaseController().fetchFileDetails(job).front().file_path;
        PipelineExecutor::shared()
            .submitJob(job, path, QStringLiteral("panel retry"),
                       [] { PanelController::retryOperation(); })
            ->wait(120000);
        ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    }
    // Why the panel's row of the job says it is not sent.
    static QString panelReason(const QString& job) {
        PanelController panel;
        panel.setHasActivePanel(true);
        panel.fetchFileArray();
        QString reason;
        RunLoop::spinUntil(
            [&] {
                for (const QVariantMap& row : PanelController::panelJobRows()) {
                    if (row.value(QStringLiteral("uuid")).toString() == job) {
                        reason = row.value(QStringLiteral("failureReason")).toString();
                        return true;
                    }
                }
                return false;
            },
            10000);
        return reason;
    }
    static QString state(const QString& job) {
        const std::vector<FileDetail> rows = DatabaseController().fetchFileDetails(job);
        return rows.empty() ? QStringLiteral("gone") : rows.front().file_status;
    }
    qsizetype requests(const QString& operation) const {
        return standIn.requestsFor(operation).size();
    }
    // The job's own requests (a report of an abandoned id goes on its own).
    qsizetype jobRequests() const {
        qsizetype sent = 0;
        for (const char* step : {"generateID", "finalizePSFileUpload", "finalizeFileUpload"}) {
            sent += requests(QString::fromLatin1(step));
        }
        return sent;
    }

    QString userId_;
};

enum class Goes { Retried, WaitsForRetry, WaitsForSignIn };

QJsonObject plan(std::initializer_list<std::pair<const char*, QJsonValue>> fields) {
    QJsonObject object;
    for (const auto& [key, value] : fields) {
        object.insert(QString::fromLatin1(key), value);
    }
    return object;
}

} // namespace

TEST_F(JobFailureTable, EveryAnswerAtEveryRequestIsToldOnceAndTheJobGoesAsTheTableSays) {
    const QJsonObject fault = plan({{"mode", "fault"}, {"faultstring", "Database offline"}});
    const QJsonObject notXml = plan({{"mode", "notxml"}});
    const QJsonObject http500 = plan({{"mode", "status"}, {"status", 500}, {"body", "down"}});
    const QJsonObject http503 = plan({{"mode", "status"}, {"status", 503}, {"body", "busy"}});
    const QJsonObject http502 = plan({{"mode", "status"}, {"status", 502}, {"body", "gateway"}});
    const QJsonObject dropped = plan({{"mode", "drop"}});
    const QJsonObject noAnswer = plan({{"mode", "noanswer"}});
    const QJsonObject late = plan({{"mode", "good"}, {"delay", 2}});
    const QJsonObject refusedFalse = plan({{"mode", "good"}, {"return", "false"}});
    const QJsonObject noReturn =
        plan({{"mode", "raw"},
              {"body", "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                       "<soap:Body><answer/></soap:Body></soap:Envelope>"}});
    const struct Row {
        const char* operation;
        const char* answer;
        QJsonValue replies; // a plan, or one per try
        Goes goes;
        // What the notice says after the document's name; empty when nothing final is told.
        const char* told;
    } rows[] = {
        {"generateID", "SOAP fault", fault, Goes::WaitsForRetry,
         "the print service reported an error ("},
        {"generateID", "not XML", notXml, Goes::WaitsForRetry,
         "the print service sent a reply that could not be read ("},
        {"generateID", "no validity", plan({{"mode", "good"}, {"valid", QJsonValue::Null}}),
         Goes::WaitsForRetry, "the print service sent a reply that could not be read ("},
        {"generateID", "refusal", plan({{"mode", "refused"}, {"message", "Account suspended"}}),
         Goes::WaitsForSignIn,
         "the print service did not accept the password of ann@school.edu (Account suspended). "
         "It is sent when you sign in again."},
        {"generateID", "HTTP 500", http500, Goes::Retried, ""},
        {"generateID", "HTTP 503", http503, Goes::Retried, ""},
        {"generateID", "other HTTP", http502, Goes::Retried, ""},
        {"generateID", "connection dropped", dropped, Goes::Retried, ""},
        {"generateID", "no answer", noAnswer, Goes::Retried, ""},
        {"generateID", "time-out", late, Goes::Retried, ""},
        {"generateID", "a 500, then a fault", QJsonArray{http500, fault}, Goes::Retried, ""},
        {"finalizePSFileUpload", "SOAP fault", fault, Goes::WaitsForRetry,
         "the print server reported an error. "},
        {"finalizePSFileUpload", "not XML", notXml, Goes::WaitsForRetry,
         "the print server sent a reply that could not be read. "},
        {"finalizePSFileUpload", "no return", noReturn, Goes::WaitsForRetry,
         "the print server refused it. "},
        {"finalizePSFileUpload", "\"false\"", refusedFalse, Goes::WaitsForRetry,
         "the print server refused it. "},
        {"finalizePSFileUpload", "HTTP 500", http500, Goes::Retried, ""},
        {"finalizePSFileUpload", "HTTP 503", http503, Goes::Retried, ""},
        {"finalizePSFileUpload", "other HTTP", http502, Goes::Retried, ""},
        {"finalizePSFileUpload", "connection dropped", dropped, Goes::Retried, ""},
        {"finalizePSFileUpload", "no answer", noAnswer, Goes::Retried, ""},
        {"finalizePSFileUpload", "time-out", late, Goes::Retried, ""},
        {"finalizePSFileUpload", "a 500, then a fault", QJsonArray{http500, fault}, Goes::Retried,
         ""},
        {"finalizeFileUpload", "SOAP fault", fault, Goes::WaitsForRetry,
         "the print service reported an error. "},
        {"finalizeFileUpload", "not XML", notXml, Goes::WaitsForRetry,
         "the print service sent a reply that could not be read. "},
        {"finalizeFileUpload", "no return", noReturn, Goes::WaitsForRetry,
         "the print service refused to register it. "},
        {"finalizeFileUpload", "\"false\"", refusedFalse, Goes::WaitsForRetry,
         "the print service refused to register it. "},
        {"finalizeFileUpload", "HTTP 500", http500, Goes::Retried, ""},
        {"finalizeFileUpload", "HTTP 503", http503, Goes::Retried, ""},
        {"finalizeFileUpload", "other HTTP", http502, Goes::Retried, ""},
        {"finalizeFileUpload", "connection dropped", dropped, Goes::Retried, ""},
        {"finalizeFileUpload", "no answer", noAnswer, Goes::Retried, ""},
        {"finalizeFileUpload", "time-out", late, Goes::Retried, ""},
        // Five answers the client gets over, then a fault: not final for the fault alone.
        {"finalizeFileUpload", "five 500s, then a fault",
         QJsonArray{http500, http500, http500, http500, http500, fault}, Goes::Retried, ""},
        {"upload", "sshd down", QJsonValue(), Goes::Retried, ""},
    };
    setRetries(QStringLiteral("3"));
    // The panel's reasons of each request's rows, of jobs retried and of final ones.
    QMap<QString, QSet<QString>> retriedReasons;
    QMap<QString, QSet<QString>> finalReasons;
    QMap<QString, QString> reasonOf;
    int fileId = 7000;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.operation) + ": " + row.answer);
        const QString operation = QString::fromLatin1(row.operation);
        ++fileId;
        standIn.setReply(QStringLiteral("generateID"), plan({{"mode", "good"},
                                                             {"fileId", fileId},
                                                             {"pSIPs", "127.0.0.1"},
                                                             {"pSSelectionLogic", "FIRST"}}));
        standIn.setReply(QStringLiteral("finalizePSFileUpload"), plan({{"mode", "good"}}));
        standIn.setReply(QStringLiteral("finalizeFileUpload"), plan({{"mode", "good"}}));
        if (operation == QLatin1String("upload")) {
            sshd.halt();
        } else {
            standIn.setReply(operation, row.replies);
        }
        const QString job =
            storedJob(QStringLiteral("table%1.ps").arg(fileId), QStringLiteral("Y"), userId_);
        const qsizetype toldBefore = notifications().size();
        retry();
        ASSERT_EQ(state(job), "FAILED");

        QStringList told = notifications().mid(toldBefore);
        const QString all = told.join(QLatin1Char('\n'));
        const QStringList finalNotices = told.filter(QStringLiteral("Print job not sent|"));
        if (row.goes == Goes::Retried) {
            EXPECT_TRUE(finalNotices.isEmpty()) << all.toStdString();
            EXPECT_LE(told.filter(QStringLiteral("Not sent yet|")).size(), 1) << all.toStdString();
            EXPECT_TRUE(JobRetryWatch::isRetrying(job));
        } else {
            ASSERT_EQ(finalNotices.size(), 1) << all.toStdString();
            const QRegularExpression notice(
                QStringLiteral("^Print job not sent\\|\u201c[^\u201d]+\u201d was not sent: ") +
                QRegularExpression::escape(QString::fromUtf8(row.told)));
            EXPECT_TRUE(notice.match(finalNotices.first()).hasMatch())
                << finalNotices.first().toStdString();
            if (row.goes == Goes::WaitsForRetry) {
                EXPECT_TRUE(finalNotices.first().endsWith(
                    QStringLiteral(" Retry it from the Quor menu to print it.")))
                    << finalNotices.first().toStdString();
            }
            EXPECT_FALSE(JobRetryWatch::isRetrying(job));
        }
        EXPECT_FALSE(all.contains(QStringLiteral("Upload failed"))) << all.toStdString();
        if (row.goes != Goes::WaitsForSignIn) {
            const QString reason = panelReason(job);
            EXPECT_FALSE(reason.isEmpty());
            (row.goes == Goes::Retried ? retriedReasons : finalReasons)[operation] << reason;
            reasonOf[operation + QLatin1Char('|') + QString::fromLatin1(row.answer)] = reason;
        }

        // The peer answers now.
        if (operation == QLatin1String("upload")) {
            QString why;
            ASSERT_TRUE(sshd.restart(&why)) << why.toStdString();
        } else {
            standIn.setReply(operation, operation == QLatin1String("generateID")
                                            ? QJsonValue(plan({{"mode", "good"},
                                                               {"fileId", fileId},
                                                               {"pSIPs", "127.0.0.1"},
                                                               {"pSSelectionLogic", "FIRST"}}))
                                            : QJsonValue(plan({{"mode", "good"}})));
        }
        const qsizetype registrations = requests(QStringLiteral("finalizeFileUpload"));
        if (row.goes == Goes::WaitsForRetry) {
            // Final: the client's own retries send nothing more and tell nothing more.
            const qsizetype sent = jobRequests();
            retry();
            retry();
            EXPECT_EQ(jobRequests(), sent);
            EXPECT_EQ(state(job), "FAILED");
            EXPECT_EQ(notifications().mid(toldBefore), told);
            retryFromThePanel(job);
        } else if (row.goes == Goes::WaitsForSignIn) {
            // The refusal signed the account out; it goes when the account signs in again.
            ASSERT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
            const qsizetype sent = jobRequests();
            retry();
            EXPECT_EQ(jobRequests(), sent);
            signBackIn();
            retry();
        } else {
            retry();
        }
        // Sent once: one registration, and the job completed, told "ready" once.
        EXPECT_EQ(state(job), "COMPLETED");
        EXPECT_EQ(requests(QStringLiteral("finalizeFileUpload")), registrations + 1);
        told = notifications().mid(toldBefore);
        EXPECT_EQ(told.filter(QRegularExpression(QStringLiteral("^Uploaded\\|"))).size(), 1)
            << told.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(told.filter(QStringLiteral("Print job not sent|")).size(),
                  row.goes == Goes::Retried ? 0 : 1)
            << told.join(QLatin1Char('\n')).toStdString();
    }
    // One reason per kind: no job the client sends again reads like one waiting for the
    // student, at any request.
    for (auto request = retriedReasons.cbegin(); request != retriedReasons.cend(); ++request) {
        SCOPED_TRACE(request.key().toStdString());
        for (const QString& reason : request.value()) {
            EXPECT_FALSE(finalReasons.value(request.key()).contains(reason))
                << reason.toStdString();
        }
    }
    EXPECT_EQ(reasonOf.value(QStringLiteral("finalizeFileUpload|HTTP 503")), "Service unavailable");
    EXPECT_EQ(reasonOf.value(QStringLiteral("finalizeFileUpload|\"false\"")), "Service refused it");
}

// The student's cancel lands in each wait of the road: the pause between two generateID tries,
// the upload itself, or a commit point (the upload's, finalizePSFileUpload's,
// finalizeFileUpload's) while another process holds the store the step waits for. The cancel is
// read after the wait: nothing more is sent, and the student is told "Print canceled" naming the
// document, once, whatever wait it landed in, and nothing more at a later retry.
TEST_F(JobFailureTable, ACancelLandingInEveryWaitIsToldOnceAndSendsNothingMore) {
    const QString storeFile = Folders::jobStoreFile();
    // The cancel as it lands: the job's rows go (on another connection), then the running job
    // hears of it.
    const auto removeRows = [](SQLite::Database& other, const QString& job) {
        for (const char* table : {"FileDetail", "FileTracking"}) {
            SQLite::Statement remove(other, QStringLiteral("DELETE FROM %1 WHERE uuid = ?")
                                                .arg(QString::fromLatin1(table))
                                                .toStdString());
            remove.bind(1, job.toStdString());
            remove.exec();
        }
    };
    const auto cancelOnAnotherConnection = [&](const QString& job) {
        SQLite::Database other(QFile::encodeName(storeFile).toStdString(), SQLite::OPEN_READWRITE);
        // The cancel waits out a write of the client's own that is under way as it lands.
        other.setBusyTimeout(10000);
        removeRows(other, job);
        JobCancel::request(job);
    };
    const QJsonObject good = plan({{"mode", "good"},
                                   {"fileId", 7900},
                                   {"pSIPs", "127.0.0.1"},
                                   {"pSSelectionLogic", "FIRST"}});
    standIn.setReply(QStringLiteral("finalizePSFileUpload"),
                     plan({{"mode", "good"}, {"return", "true"}}));
    standIn.setReply(QStringLiteral("finalizeFileUpload"),
                     plan({{"mode", "good"}, {"return", "true"}}));
    enum class Wait { GenerateIdPause, Upload, CommitPoint };
    const struct {
        const char* name;
        Wait wait;
        JobRoadRecord::Step after;     // the road as far as it got: None before its file id
        qsizetype sentBeforeTheCancel; // the job's own requests that went before it landed
    } cases[] = {
        {"in the pause between two generateID tries", Wait::GenerateIdPause,
         JobRoadRecord::Step::None, 1},
        {"during the upload", Wait::Upload, JobRoadRecord::Step::IdIssued, 0},
        {"while the upload's step waits for the store", Wait::CommitPoint,
         JobRoadRecord::Step::IdIssued, 0},
        {"while finalizePSFileUpload's step waits for the store", Wait::CommitPoint,
         JobRoadRecord::Step::Uploaded, 0},
        {"while finalizeFileUpload's step waits for the store", Wait::CommitPoint,
         JobRoadRecord::Step::PrintServerRegistered, 0},
    };
    int fileId = 7900;
    for (const auto& [name, wait, after, sentBeforeTheCancel] : cases) {
        SCOPED_TRACE(name);
        ++fileId;
        const QString job =
            storedJob(QStringLiteral("cancelled%1.ps").arg(fileId), QStringLiteral("Y"), userId_);
        if (after != JobRoadRecord::Step::None) {
            recordRoad(job, after, fileId);
        }
        const qsizetype sent = jobRequests();
        const qsizetype toldBefore = notifications().size();
        switch (wait) {
        case Wait::GenerateIdPause: {
            standIn.setReply(QStringLiteral("generateID"),
                             QJsonArray{plan({{"mode", "status"}, {"status", 503}}), good});
            bool cancelled = false;
            Clock::setSleeperForTesting([&](int) {
                if (!cancelled) {
                    cancelled = true;
                    cancelOnAnotherConnection(job);
                }
            });
            retry();
            Clock::setSleeperForTesting([this](int milliseconds) { sleeps << milliseconds; });
            ASSERT_TRUE(cancelled);
            break;
        }
        case Wait::Upload: {
            // Enough that the upload reports its progress before it ends: comment lines of random
            // digits (they compress to about half) inside the document's prolog.
            const QString path = DatabaseController().fetchFileDetails(job).front().file_path;
            QByteArray content = TestEnvironment::readFile(path);
            QByteArray noise;
            for (int line = 0; line < 64 * 1024; ++line) {
                QByteArray words(32, Qt::Uninitialized);
                for (char& byte : words) {
                    byte = static_cast<char>(QRandomGenerator::global()->generate());
                }
                noise += "% " + words.toHex() + "\n";
            }
            const qsizetype prolog = content.indexOf("%%EndProlog\n");
            ASSERT_GT(prolog, 0);
            content.insert(prolog, noise);
            ASSERT_TRUE(TestEnvironment::writeFile(path, content));
            std::atomic<bool> cancelled{false};
            onPercent = [&](int percent) {
                if (percent < 100 && !cancelled.exchange(true)) {
                    cancelOnAnotherConnection(job);
                }
            };
            retry();
            onPercent = {};
            ASSERT_TRUE(cancelled.load());
            break;
        }
        case Wait::CommitPoint: {
            const std::int64_t refusals = CommitPoints::refusalsWaitedOut();
            DatabaseController::setBusyTimeoutMs(100);
            {
                SQLite::Database holder(QFile::encodeName(storeFile).toStdString(),
                                        SQLite::OPEN_READWRITE);
                holder.setBusyTimeout(10000);
                holder.exec("BEGIN IMMEDIATE");
                ViewNavigation navigation;
                navigation.syncing();
                ASSERT_TRUE(RunLoop::spinUntil(
                    [&] { return CommitPoints::refusalsWaitedOut() >= refusals + 2; }, 60000));
                // The cancel's transaction is the one that held the store.
                removeRows(holder, job);
                holder.exec("COMMIT");
                JobCancel::request(job);
                ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
            }
            DatabaseController::setBusyTimeoutMs(15000);
            break;
        }
        }
        EXPECT_EQ(jobRequests(), sent + sentBeforeTheCancel);
        EXPECT_FALSE(QFile::exists(uploaded(QStringLiteral("%1.prn.zip").arg(fileId))));
        EXPECT_TRUE(DatabaseController().fetchFileDetails(job).empty());
        EXPECT_FALSE(DatabaseController().fetchJobRoad(job).has_value());
        const QStringList told = notifications().mid(toldBefore);
        EXPECT_EQ(told, QStringList{QStringLiteral("Print canceled|Your print job \u201cQuarterly "
                                                   "Report \u00e9t\u00e9\u201d is canceled")})
            << told.join('\n').toStdString();
        // Nothing takes it up again, and nothing more is told.
        retry();
        EXPECT_EQ(jobRequests(), sent + sentBeforeTheCancel);
        EXPECT_EQ(notifications().size(), toldBefore + told.size());
    }
}

// A job whose spool file holds no whole job yet (empty, or only the first bytes of the exit
// sequence: its writer had not written it when it was registered failed "not written to the
// end"): the student's Retry, from its line in the panel or "Retry failed jobs", never sends
// it as a document. It is told as a print that failed, naming it, and waits; once its writer
// has written it whole, the Retry sends it as usual.
TEST_F(JobFailureTable, ARetryOfAJobFileThatHoldsNoJobSendsNothingAndTellsItFailed) {
    const struct {
        const char* name;
        QByteArray content;
        bool fromThePanel; // else "Retry failed jobs"
    } cases[] = {
        {"empty, the panel's Retry", QByteArray(), true},
        {"empty, Retry failed jobs", QByteArray(), false},
        {"the first bytes of the exit sequence, the panel's Retry", QByteArray("\x1b%-12", 5),
         true},
        {"the first bytes of the exit sequence, Retry failed jobs", QByteArray("\x1b%-12", 5),
         false},
    };
    qint64 fileId = 8100;
    for (const auto& [name, content, fromThePanel] : cases) {
        SCOPED_TRACE(name);
        ++fileId;
        const QString file = QStringLiteral("unwritten%1.ps").arg(fileId);
        const QString job = storedJob(file, QStringLiteral("Y"), userId_);
        const QString path = DatabaseController().fetchFileDetails(job).front().file_path;
        ASSERT_TRUE(TestEnvironment::writeFile(path, content));
        DatabaseController().updateFilePercentage(QStringLiteral("FAILED"), job,
                                                  QStringLiteral("1"));
        issueIds(fileId, 1);
        const qsizetype sent = jobRequests();
        const qsizetype toldBefore = notifications().size();
        const auto retryIt = [&] {
            if (fromThePanel) {
                retryFromThePanel(job);
            } else {
                retry();
            }
        };
        ASSERT_NO_FATAL_FAILURE(retryIt());

        EXPECT_EQ(jobRequests(), sent);
        EXPECT_FALSE(QFile::exists(uploaded(QStringLiteral("%1.prn.zip").arg(fileId))));
        EXPECT_EQ(state(job), "FAILED");
        EXPECT_TRUE(QFile::exists(path));
        const QStringList told = notifications().mid(toldBefore);
        EXPECT_EQ(told,
                  QStringList{QStringLiteral("Print job not sent|\u201c%1\u201d was not sent: "
                                             "the document was not written to the end. "
                                             "Retry it from the Quor menu to print it.")
                                  .arg(file)})
            << told.join('\n').toStdString();
        // The client does not send it on its own either.
        ASSERT_NO_FATAL_FAILURE(retry());
        EXPECT_EQ(jobRequests(), sent);
        EXPECT_EQ(notifications().size(), toldBefore + told.size());

        // Its writer writes it whole: the student's Retry sends it.
        ASSERT_TRUE(TestEnvironment::writeFile(path, template_));
        ASSERT_NO_FATAL_FAILURE(retryFromThePanel(job));
        EXPECT_EQ(state(job), "COMPLETED");
        EXPECT_EQ(jobRequests(), sent + 3);
    }
}
