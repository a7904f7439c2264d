// bench_job_store [jobs]: what one 1 MB print job asks of the job store on its whole road (the
// poll's registration and take, authorisation, compression, the upload to the private sshd, both
// registrations with the service stand-in, completion), job after job with the user signed in:
// the write transactions committed, the store connections opened and the store calls made, beside
// the goal of at most 10 transactions a job. As anchors, what a write costs on this disk with a
// connection of its own and committed alone (as every store call was made before), and the same
// write on a kept connection; the job's own time from its spool file to "COMPLETED". Reports
// medians; asserts nothing. Needs root (sshd).
#include "BenchSupport.h"
#include "WholeRoadFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cstdlib>

namespace {

// One INSERT committed alone: with a connection opened for it, or on a kept one.
double writeMs(const QString& file, SQLite::Database* kept) {
    return bench::timeMs([&] {
        if (kept != nullptr) {
            kept->exec("INSERT INTO t (v) VALUES ('step')");
            return true;
        }
        SQLite::Database db(QFile::encodeName(file).toStdString(),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 15000);
        db.exec("PRAGMA journal_mode = DELETE");
        db.exec("INSERT INTO t (v) VALUES ('step')");
        return true;
    });
}

class JobStoreBench : public WholeRoadFixture {
protected:
    void SetUp() override {
        WholeRoadFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        signedInUser();
        issueIds(9001, 40);
        ViewNavigation::setPollIntervalForTesting(100);
    }
    void TearDown() override {
        navigation_.stopPollThread();
        WholeRoadFixture::TearDown();
    }
    bool completed(const QString& path) const {
        const auto rows = allRows();
        return std::any_of(rows.begin(), rows.end(), [&](const FileDetail& row) {
            return row.file_path == path && row.file_status == QLatin1String("COMPLETED");
        });
    }

    ViewNavigation navigation_;
};

TEST_F(JobStoreBench, OneJobsStoreWork) {
    const int jobs = std::max(3, qEnvironmentVariableIntValue("QUOR_BENCH_JOBS"));
    std::vector<double> transactions;
    std::vector<double> connections;
    std::vector<double> calls;
    std::vector<double> jobMs;
    navigation_.startPollThread();
    bench::LoadSpan load;
    for (int i = 0; i < jobs; ++i) {
        ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
        const std::int64_t t0 = DatabaseController::transactionsCommitted();
        const std::int64_t c0 = DatabaseController::connectionsOpened();
        const std::int64_t k0 = DatabaseController::callsMade();
        const QString path = spool_ + QStringLiteral("/bench-%1.ps").arg(i);
        const QString written = path + QStringLiteral(".part");
        ASSERT_TRUE(bench::writePostScriptJob(written, 1));
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Settled already: the job is taken at the next poll.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-5),
                                     QFileDevice::FileModificationTime));
        file.close();
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(QFile::rename(written, path));
        // Waited for through the stand-in, not the store: the calls counted are the client's.
        const qsizetype registered =
            standIn.requestsFor(QStringLiteral("finalizeFileUpload")).size();
        ASSERT_TRUE(RunLoop::spinUntil(
            [&] {
                return standIn.requestsFor(QStringLiteral("finalizeFileUpload")).size() >
                       registered;
            },
            120000))
            << i;
        ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
        jobMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        transactions.push_back(
            static_cast<double>(DatabaseController::transactionsCommitted() - t0));
        connections.push_back(static_cast<double>(DatabaseController::connectionsOpened() - c0));
        calls.push_back(static_cast<double>(DatabaseController::callsMade() - k0));
        ASSERT_TRUE(completed(path)) << i;
    }
    navigation_.stopPollThread();

    // The anchors: a write on this disk, alone, with and without a connection of its own.
    QTemporaryDir scratch(spool_ + QStringLiteral("/../bench-XXXXXX"));
    const QString file = scratch.filePath(QStringLiteral("anchor.sqlite"));
    SQLite::Database kept(QFile::encodeName(file).toStdString(),
                          SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 15000);
    kept.exec("PRAGMA journal_mode = DELETE");
    kept.exec("CREATE TABLE t (v TEXT)");
    std::vector<double> ownMs;
    std::vector<double> keptMs;
    for (int i = 0; i < 50; ++i) {
        ownMs.push_back(writeMs(file, nullptr));
        keptMs.push_back(writeMs(file, &kept));
    }

    const double perJob = bench::median(transactions);
    const double own = bench::median(ownMs);
    const double onKept = bench::median(keptMs);
    std::printf("store work of one 1 MB job on its whole road, median of %d jobs\n", jobs);
    const double ms = bench::median(jobMs);
    std::printf("  %.0f write transactions a job (goal <= 10: %s), %.0f store connections "
                "opened (the others kept per thread), %.0f store calls (the idle polls' reads "
                "among them)  [%s]\n",
                perJob, bench::verdict(perJob <= 10), bench::median(connections),
                bench::median(calls), load.text().constData());
    std::printf("  anchors: one write committed alone with a connection of its own %.2f ms, on a "
                "kept connection %.2f ms\n",
                own, onKept);
    std::printf("  a job takes %.0f ms from its spool file to its end; its %.0f transactions at "
                "the kept cost are %.1f ms (%.0f %%), where 35 writes each with a connection of "
                "its own come to %.1f ms (%.0f %%)\n",
                ms, perJob, perJob * onKept, 100 * perJob * onKept / ms, 35 * own,
                100 * 35 * own / ms);
}

} // namespace
