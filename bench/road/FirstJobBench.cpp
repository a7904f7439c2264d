// bench_first_job: two figures of one 1 MB print job on its whole road (the poll's registration
// and take, authorisation, compression, the upload to the private sshd, both registrations with
// the service stand-in, completion), with the user signed in. Environment: QUOR_BENCH_ROUNDS
// (3). Reports medians beside the goals and the machine's load; asserts nothing. Needs root
// (sshd).
// - The first job of a start beside 10,000 old job files no poll has seen (the poll registers
//   them as failed jobs while the job runs), against the same job in an empty folder, in turn:
//   from the poll's start to the service's registration of the job (finalizeFileUpload).
// - The main thread while a job runs with the panel open over 10,000 failed jobs of the user and
//   its own 2 s refresh: its longest unbroken run (measured as the longest gap between the
//   beats of a 1 ms timer on it, less the beat) from the job's spool file until two refreshes
//   after the job's end, and the process's CPU time over the same span, against the panel
//   closed.
#include "BenchSupport.h"
#include "WholeRoadFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/shell/panel/PanelController.h"
#include "client/shell/panel/PanelJobListModel.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include <sys/resource.h>

namespace {

int rounds() {
    return std::max(1, qEnvironmentVariableIntValue("QUOR_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("QUOR_BENCH_ROUNDS")
                           : 3);
}

// CPU time of the whole process (every thread), in seconds.
double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The main thread's beat: a 1 ms timer whose longest gap, less the beat, is the longest run of
// work the thread did without serving its events.
class Beat {
public:
    Beat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (since_.isValid()) {
                longestNs_ = std::max(longestNs_, since_.nsecsElapsed());
            }
            since_.start();
        });
        timer_.start();
    }
    void reset() {
        longestNs_ = 0;
        since_.invalidate();
    }
    double longestRunMs() const { return std::max(0.0, static_cast<double>(longestNs_) / 1e6 - 1); }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longestNs_ = 0;
};

// Serves the main thread's events, blocking between them, until `done` or the time is up.
bool serveUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

class FirstJobBench : public WholeRoadFixture {
protected:
    void SetUp() override {
        WholeRoadFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        userId_ = signedInUser();
        issueIds(9001, 200);
        ViewNavigation::setPollIntervalForTesting(100);
    }
    void TearDown() override {
        navigation_.stopPollThread();
        WholeRoadFixture::TearDown();
    }
    void clearSpool() {
        for (const QString& name : QDir(spool_).entryList(QDir::Files)) {
            QFile::remove(spool_ + QLatin1Char('/') + name);
        }
    }
    // `count` job files a day and more old, named after `prefix`: too old for the poll to send.
    bool oldFiles(const QString& prefix, int count) {
        for (int i = 0; i < count; ++i) {
            if (!bench::writeOldJob(spool_ + QStringLiteral("/%1-%2.ps").arg(prefix).arg(i),
                                    86400 + i)) {
                return false;
            }
        }
        return true;
    }
    // A 1 MB job put in the spool folder whole and settled, so the next poll takes it.
    bool dropJob(const QString& name) {
        const QString path = spool_ + QLatin1Char('/') + name;
        const QString written = path + QStringLiteral(".part");
        if (!bench::writePostScriptJob(written, 1)) {
            return false;
        }
        QFile file(written);
        if (!file.open(QIODevice::ReadWrite) ||
            !file.setFileTime(QDateTime::currentDateTime().addSecs(-5),
                              QFileDevice::FileModificationTime)) {
            return false;
        }
        file.close();
        return QFile::rename(written, path);
    }
    qsizetype registrations() const {
        return standIn.requestsFor(QStringLiteral("finalizeFileUpload")).size();
    }

    ViewNavigation navigation_;
    QString userId_;
};

TEST_F(FirstJobBench, TheFirstJobOfAStartBesideOldFiles) {
    // The main thread wakes every millisecond to look, whatever else wakes it.
    Beat beat;
    const int n = rounds();
    std::vector<double> withOld;
    std::vector<double> empty;
    bench::LoadSpan load;
    for (int round = 0; round < n; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool old = (round + k) % 2 == 0;
            navigation_.stopPollThread();
            ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
            clearSpool();
            if (old) {
                ASSERT_TRUE(oldFiles(QStringLiteral("old-%1").arg(round), 10000));
            }
            ASSERT_TRUE(dropJob(QStringLiteral("first-%1-%2.ps").arg(round).arg(k)));
            const qsizetype before = registrations();
            QElapsedTimer clock;
            clock.start();
            navigation_.startPollThread();
            ASSERT_TRUE(serveUntil([&] { return registrations() > before; }, 120000)) << round;
            (old ? withOld : empty).push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            // The old files' registration ends before the next start.
            navigation_.stopPollThread();
            ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
            load.note();
        }
    }
    const double oldMs = bench::median(withOld);
    const double emptyMs = bench::median(empty);
    std::printf("first job of a start, 1 MB, whole road, median of %d: registered %.0f ms after "
                "the poll's start beside 10,000 old files no poll has seen, %.0f ms in an empty "
                "folder: %.2fx (goal <= 1.5x: %s)  [%s]\n",
                n, oldMs, emptyMs, oldMs / emptyMs, bench::verdict(oldMs <= 1.5 * emptyMs),
                load.text().constData());
    std::printf(
        "  beside old files: %s ms; empty: %s ms\n",
        [&] {
            QStringList all;
            for (const double ms : withOld) {
                all << QString::number(ms, 'f', 0);
            }
            return all.join(QLatin1Char(' ')).toUtf8();
        }()
            .constData(),
        [&] {
            QStringList all;
            for (const double ms : empty) {
                all << QString::number(ms, 'f', 0);
            }
            return all.join(QLatin1Char(' ')).toUtf8();
        }()
            .constData());
}

TEST_F(FirstJobBench, TheMainThreadWhileAJobRunsWithThePanelOpenOverFailedJobs) {
    QStringList paths;
    for (int i = 0; i < 10000; ++i) {
        paths << spool_ + QStringLiteral("/../kept/old-%1.ps").arg(i);
    }
    bool stored = false;
    DatabaseController().registerTooOldFiles(paths, userId_, QStringLiteral("PS_FILE_TOO_OLD"),
                                             &stored);
    ASSERT_TRUE(stored);
    PanelController::setAnimationsEnabledForTesting(false);
    PanelController::setRefreshIntervalForTesting(2000);
    Beat beat;
    const int n = rounds();
    std::vector<double> openRun;
    std::vector<double> closedRun;
    std::vector<double> openCpu;
    std::vector<double> closedCpu;
    std::vector<double> refreshesDuring;
    bench::LoadSpan load;
    {
        PanelController panel;
        int reads = 0;
        QObject::connect(&panel, &PanelController::storeRowsRead, [&reads] { ++reads; });
        navigation_.startPollThread();
        int job = 0;
        for (int round = 0; round < n; ++round) {
            for (int k = 0; k < 2; ++k) {
                const bool open = (round + k) % 2 == 0;
                panel.setHasActivePanel(open);
                if (open) {
                    // Opened, read and shown before the job comes.
                    const int before = reads;
                    ASSERT_TRUE(serveUntil(
                        [&] { return reads > before && panel.model()->rowCount() > 10000; },
                        120000));
                }
                ASSERT_TRUE(serveUntil([] { return !PipelineExecutor::shared().busy(); }, 120000));
                const qsizetype before = registrations();
                const double cpu = processCpuSeconds();
                const int readsBefore = reads;
                beat.reset();
                ASSERT_TRUE(dropJob(QStringLiteral("job-%1.ps").arg(job++)));
                ASSERT_TRUE(serveUntil(
                    [&] { return registrations() > before && !PipelineExecutor::shared().busy(); },
                    120000));
                const int readsAtEnd = reads;
                if (open) {
                    // The refreshes that follow the job's last writes.
                    ASSERT_TRUE(serveUntil([&] { return reads >= readsAtEnd + 2; }, 120000));
                    refreshesDuring.push_back(reads - readsBefore);
                    openRun.push_back(beat.longestRunMs());
                    openCpu.push_back(processCpuSeconds() - cpu);
                } else {
                    // As long as the open side's span.
                    QElapsedTimer settle;
                    settle.start();
                    serveUntil([&] { return settle.elapsed() > 4000; }, 5000);
                    closedRun.push_back(beat.longestRunMs());
                    closedCpu.push_back(processCpuSeconds() - cpu);
                }
                load.note();
            }
        }
        navigation_.stopPollThread();
        panel.setHasActivePanel(false);
    }
    PanelController::setRefreshIntervalForTesting(24 * 3600 * 1000);
    const double run = bench::median(openRun);
    std::printf("main thread while a 1 MB job runs, whole road, panel open over 10,000 failed "
                "jobs with its 2 s refresh, median of %d jobs: longest unbroken run %.1f ms (goal "
                "< 50 ms: %s; longest of all jobs %.1f ms), %.0f refreshes from the spool file to "
                "two after the job's end; panel closed %.1f ms  [%s]\n",
                n, run, bench::verdict(run < 50), *std::max_element(openRun.begin(), openRun.end()),
                bench::median(refreshesDuring), bench::median(closedRun), load.text().constData());
    std::printf("  the process's CPU over the job and those refreshes: panel open %.2f s, closed "
                "%.2f s (the closed side over the job and 4 s after it)\n",
                bench::median(openCpu), bench::median(closedCpu));
}

} // namespace
