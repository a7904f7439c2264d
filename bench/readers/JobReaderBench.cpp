// How does the PostScript job reader compare with `cat FILE > /dev/null` on the same job?
// Generates PostScript-queue jobs of several sizes with the colour feature block near the top,
// near the end and absent, of text pages only and of the pages office documents print (text,
// vector charts, hex and ASCII85 photos: many more "%" in the data), reads each (page-cached)
// with both in turn, the side that starts turning with the rounds, and prints the median wall
// times, the ratio and the machine's load. Reports only; asserts nothing.
//
//   bench_job_readers [sizes in MB...]      default 1 10 100 500
//   BENCH_READER_RUNS=n                     rounds per measurement (default 5, 3 from 500 MB)
//   BENCH_READER_DIR=folder                 where the jobs are written (default a temp folder)
#include "BenchSupport.h"
#include "client/pipeline/intake/R450PrinterReadFile.h"
#include "client/state/ClientState.h"
#include "platform/foundation/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

void catToDevNull(const std::string& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"cat", file.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, const_cast<char* const*>(argv), environ) ==
        0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

bool generate(const QString& file, qint64 bytes, const QString& colour, const QString& content) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("python3"),
                  {QStringLiteral(QUOR_JOB_GENERATOR), QStringLiteral("large"), file,
                   QStringLiteral("--size"), QString::number(bytes), QStringLiteral("--colour"),
                   colour});
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) {
        sizes = {1, 10, 100, 500};
    }
    const int runsWanted = qEnvironmentVariableIsSet("BENCH_READER_RUNS")
                               ? qEnvironmentVariableIntValue("BENCH_READER_RUNS")
                               : 0;

    // The jobs, and the job store the reader updates, live in a temporary folder.
    QTemporaryDir work(qEnvironmentVariableIsSet("BENCH_READER_DIR")
                           ? qEnvironmentVariable("BENCH_READER_DIR") +
                                 QStringLiteral("/jobs-XXXXXX")
                           : QDir::tempPath() + QStringLiteral("/quor-reader-bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "bench_job_readers: no temporary folder\n");
        return 1;
    }
    qputenv("HOME", QFile::encodeName(work.path()));
    qunsetenv("XDG_DATA_HOME");
    // The reader's trace lines would drown the table; they are kept back and dropped.
    Logger::holdLines();

    std::printf("PostScript job reader against `cat FILE > /dev/null`, page-cached job, median "
                "wall time of interleaved rounds\n");
    std::printf("%8s  %-6s %-7s %5s %10s %10s %11s %7s  %s\n", "size", "colour", "pages", "runs",
                "cat ms", "reader ms", "reader MB/s", "ratio", "load");
    for (const int mb : sizes) {
        const int runs = runsWanted > 0 ? runsWanted : (mb >= 500 ? 3 : 5);
        for (const QString& content : {QStringLiteral("text"), QStringLiteral("mixed")}) {
            for (const QString& colour :
                 {QStringLiteral("top"), QStringLiteral("end"), QStringLiteral("none")}) {
                const QString file =
                    work.filePath(QStringLiteral("job-%1-%2-%3.prn").arg(mb).arg(colour, content));
                if (!generate(file, static_cast<qint64>(mb) * 1000 * 1000, colour, content)) {
                    std::fprintf(stderr, "bench_job_readers: could not generate %s\n",
                                 qPrintable(file));
                    return 1;
                }
                const std::string path = QFile::encodeName(file).toStdString();
                catToDevNull(path); // into the page cache for both
                std::vector<bench::Side> sides{
                    {"cat",
                     [&] {
                         catToDevNull(path);
                         return true;
                     },
                     {}},
                    {"reader",
                     [&] {
                         JobSettings::shared().reset();
                         R450PrinterReadFile().readFile(file);
                         return true;
                     },
                     {}},
                };
                bench::LoadSpan load;
                bench::alternate(sides, runs, &load);
                const double catMs = bench::median(sides[0].times);
                const double readerMs = bench::median(sides[1].times);
                const QString cMode = JobSettings::shared().cMode.get();
                std::printf("%5d MB  %-6s %-7s %5d %10.2f %10.2f %11.1f %7.2f  %s   (%s)\n", mb,
                            qPrintable(colour), qPrintable(content), runs, catMs, readerMs,
                            mb / (readerMs / 1000.0), readerMs / catMs, load.text().constData(),
                            qPrintable(cMode));
                std::fflush(stdout);
                QFile::remove(file);
            }
        }
    }
    return 0;
}
