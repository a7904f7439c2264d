// bench_poll [polls]: the poll of a spool folder that kept 1,000 and then 10,000 old job files
// (none of them taken: all are older than the age window), in a private HOME and QUOR_ROOT.
// Reports the median time of an idle poll and what it logs, beside the goals, and as anchors
// the floor of any poll (one readdir pass, a stat per job file, a sort) and the same folder
// listed the way a plain QDir listing does it (sorted by time, a date per file); the first
// poll, which registers every old file as a failed job, is timed once. Then, signed in with
// every old file a failed job of the user, the idle poll (which asks whether the retry of
// unfinished jobs is due) beside the same floor, the store calls it makes and what a
// poll after one new job logs; the sign-in's adoption of those jobs (none has a user id) on a
// personal computer against a store of one job; last, the first job of a start beside 10,000
// old files no poll has seen against the same job in an empty folder. The window operations a
// poll asks of the main thread are left out: they are the same for any folder. Asserts nothing.
#include "BenchSupport.h"
#include "client/app/ViewNavigation.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Folders.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <utime.h>
#include <vector>

namespace {

class QuietNavigation : public ViewNavigation {
public:
    // When the poll handed its first job on.
    void startOperation() override {
        if (!jobStarted.isValid()) {
            jobStarted.start();
        }
    }
    QElapsedTimer jobStarted;
    void bringWindowForward() override {}
    bool isWizardWindowVisible() override { return true; }
    void closeWizardWindow() override {}
    void relaunchAfterDelay(double) override {}
    void emptyUserNameAndPassword() override {}
    void showPrintAlert() override {}
    void guestPrint() override {}
    void updateNormalIcon() override {}
};

// Old jobs, a day and more old, each a second apart.
bool fill(const QString& folder, int from, int to) {
    for (int i = from; i < to; ++i) {
        if (!bench::writeOldJob(
                folder + QStringLiteral("/job-%1.ps").arg(i, 5, 10, QLatin1Char('0')), 86400 + i)) {
            return false;
        }
    }
    return true;
}

// The listing as a sorted QDir listing gives it, with a local date per file.
qsizetype plainListing(const QString& folder) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("*.ps"), QStringLiteral("*.metadata")},
                                   QDir::Files | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    qsizetype count = 0;
    for (const QFileInfo& entry : entries) {
        count += entry.lastModified().isValid() ? 1 : 0;
    }
    return count;
}

// The floor under any poll: one readdir pass, one stat per job file, sorted by time.
qsizetype readdirAndStat(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) {
        return 0;
    }
    std::vector<std::pair<qint64, std::string>> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        struct stat info {};
        if ((name.ends_with(".ps") || name.ends_with(".metadata")) &&
            ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            found.emplace_back(info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
                               std::string(name));
        }
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return static_cast<qsizetype>(found.size());
}

// The message part of each line (after the time stamp and process prefix).
QStringList messages(const QString& text) {
    QStringList result;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(QLatin1String("] "));
        result << (at >= 0 ? line.mid(at + 2) : line);
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int polls = argc > 1 ? std::max(3, atoi(argv[1])) : 21;
    TestEnvironment env;
    resetClientState();
    DatabaseController::installAsTrackingRecorder();
    const QString folder = Folders::spoolFolder(GeneralModel::userName());
    QDir().mkpath(folder);

    std::printf("poll of a spool folder of old job files, median of %d idle polls\n", polls);
    int filled = 0;
    for (const int files : {1000, 10000}) {
        if (!fill(folder, filled, files)) {
            std::fprintf(stderr, "cannot write the spool files\n");
            return 1;
        }
        const int previous = filled;
        filled = files;
        QuietNavigation navigation;
        QString firstLog;
        QString idleLog;
        double firstMs = 0;
        // The poll and the plain listing in turn, the one that starts turning with the rounds.
        std::vector<bench::Side> sides{
            {"poll",
             [&] {
                 navigation.startPrintJob();
                 return true;
             },
             {}},
            {"listing", [&] { return plainListing(folder) == files; }, {}},
            {"readdir + stat", [&] { return readdirAndStat(folder) == files; }, {}},
        };
        bench::LoadSpan load;
        {
            LogCapture log;
            // The first poll logs the listing once and registers the old files.
            firstMs = bench::timeMs([&] {
                navigation.startPrintJob();
                return true;
            });
            firstLog = log.text();
            bench::alternate(sides, polls, &load);
            idleLog = log.text().mid(firstLog.size());
        }
        const std::vector<double>& plain = sides[1].times;
        const double ms = bench::median(sides[0].times);
        const double goal = files == 1000 ? 10 : 30;
        const QStringList idle = messages(idleLog);
        qsizetype aboutFiles = 0;
        for (const QString& line : idle) {
            aboutFiles += line.contains(QLatin1String("job-")) ? 1 : 0;
        }
        const double floorMs = bench::median(sides[2].times);
        std::printf("  %5d files: %7.2f ms per poll (goal <= %.0f ms: %s), %.2fx a bare readdir + "
                    "stat + sort (%.2f ms); a sorted QDir listing alone takes %.2f ms  [%s]\n",
                    files, ms, goal, bench::verdict(ms <= goal), ms / floorMs, floorMs,
                    bench::median(plain), load.text().constData());
        std::printf("               first poll %.0f ms (%d new files, %.3f ms each), logs %lld "
                    "bytes (%.0f a file); an idle poll %lld bytes in %lld lines, %lld of them "
                    "about the folder's files (goal 0: %s)\n",
                    firstMs, files - previous, firstMs / (files - previous),
                    static_cast<long long>(firstLog.toUtf8().size()),
                    static_cast<double>(firstLog.toUtf8().size()) / (files - previous),
                    static_cast<long long>(idleLog.toUtf8().size() / polls),
                    static_cast<long long>(idle.size() / polls), static_cast<long long>(aboutFiles),
                    bench::verdict(aboutFiles == 0));
    }

    // Signed in: every old file is a failed job of the user, and each poll asks whether the
    // retry of unfinished jobs is due. An idle client polls every 3 s.
    UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("ann@school.edu"));
    UserDefaults::setValue(QStringLiteral("passwordSession"), QStringLiteral("c2VjcmV0"));
    UserDefaults::setValue(QStringLiteral("userIdSession"), QStringLiteral("USER-1"));
    {
        SQLite::Database db(QFile::encodeName(DatabaseController().storeFile()).toStdString(),
                            SQLite::OPEN_READWRITE);
        db.exec("UPDATE FileDetail SET user_id = 'USER-1'");
    }
    {
        QuietNavigation navigation;
        navigation.startPrintJob();
        // An idle client's polls come 3 s apart, long after the store's last write; the store
        // is read again only when its file changed, and a file written moments before a read is
        // not trusted to be unchanged.
        QThread::sleep(3);
        std::vector<bench::Side> sides{
            {"poll",
             [&] {
                 navigation.startPrintJob();
                 return true;
             },
             {}},
            {"readdir + stat", [&] { return readdirAndStat(folder) == filled; }, {}},
        };
        bench::LoadSpan load;
        const std::int64_t callsBefore = DatabaseController::callsMade();
        LogCapture log;
        bench::alternate(sides, polls, &load);
        const qsizetype logBytes = log.text().toUtf8().size();
        const double perPoll =
            static_cast<double>(DatabaseController::callsMade() - callsBefore) / polls;
        // The store's part of it: the one read the retry's schedule asks for.
        std::vector<double> readTimes;
        for (int i = 0; i < polls; ++i) {
            readTimes.push_back(bench::timeMs([] {
                bool failed = false;
                QString last;
                return DatabaseController().readRetryOutlook(
                    QStringLiteral("ann@school.edu"),
                    {QStringLiteral("PS_FILE_TOO_OLD"), QStringLiteral("PS_FILE_INCOMPLETE")},
                    failed, last);
            }));
        }
        const double ms = bench::median(sides[0].times);
        const double floorMs = bench::median(sides[1].times);
        const double core = ms / ViewNavigation::pollInterval() * 100;
        std::printf("signed in, %d old failed jobs: %.2f ms per idle poll, %.2fx a bare readdir + "
                    "stat + sort (%.2f ms; goal <= 2x: %s); %.2f %% of a core at one poll every "
                    "%.1f s (goal < 2 %%: %s); %.2f store calls a poll (goal: at most one "
                    "read, whatever the rows: %s); log %lld bytes a poll  [%s]\n",
                    filled, ms, ms / floorMs, floorMs, bench::verdict(ms <= 2 * floorMs), core,
                    ViewNavigation::pollInterval() / 1000.0, bench::verdict(core < 2), perPoll,
                    bench::verdict(perPoll <= 1.0), static_cast<long long>(logBytes / polls),
                    load.text().constData());
        std::printf("               the store's read, when the store changed: %.2f ms\n",
                    bench::median(readTimes));
        // A change of the folder: one new job beside the old ones.
        const QString added = folder + QStringLiteral("/added.ps");
        QFile job(added);
        if (job.open(QIODevice::WriteOnly)) {
            job.write("%!PS\n");
            job.close();
            const time_t at = static_cast<time_t>(QDateTime::currentSecsSinceEpoch() - 5);
            utimbuf times{at, at};
            ::utime(QFile::encodeName(added).constData(), &times);
            LogCapture changeLog;
            navigation.startPrintJob();
            const QString text = changeLog.text();
            qsizetype oldNames = 0;
            for (const QString& line : messages(text)) {
                oldNames += line.contains(QLatin1String("job-")) ? 1 : 0;
            }
            std::printf("               a poll after one new job: log %lld bytes, %lld lines "
                        "naming old files (goal: the changed names only: %s)\n",
                        static_cast<long long>(text.toUtf8().size()),
                        static_cast<long long>(oldNames), bench::verdict(oldNames == 0));
        }
    }

    // The first job's sign-in on a personal computer takes the account's jobs that have no user
    // id yet: every old failed job of the store, against a store with one job.
    auto adoptionMs = [](const QString& storeFile) {
        {
            SQLite::Database db(QFile::encodeName(storeFile).toStdString(), SQLite::OPEN_READWRITE);
            db.exec("UPDATE FileDetail SET user_id = NULL, status_in = 'Y'");
            db.exec("INSERT OR REPLACE INTO JobOwner (uuid, kind, user_name, user_id, session) "
                    "SELECT uuid, 'ACCOUNT', 'ann@school.edu', '', '' FROM FileDetail");
        }
        int adopted = 0;
        const double ms = bench::timeMs([&] {
            adopted = DatabaseController(storeFile).adoptJobsOfSignIn(
                QStringLiteral("session-1"), QStringLiteral("ann@school.edu"),
                QStringLiteral("USER-1"), true);
            return adopted > 0;
        });
        return std::make_pair(ms, adopted);
    };
    const QString single = QFileInfo(DatabaseController().storeFile()).absolutePath() +
                           QStringLiteral("/single.sqlite");
    DatabaseController(single).registerFileDetails(folder + QStringLiteral("/single.ps"));
    std::vector<double> manyMs;
    std::vector<double> oneMs;
    int rows = 0;
    bench::LoadSpan adoptionLoad;
    for (int round = 0; round < 5; ++round) {
        const auto [ms, adopted] = adoptionMs(DatabaseController().storeFile());
        manyMs.push_back(ms);
        rows = adopted;
        oneMs.push_back(adoptionMs(single).first);
        adoptionLoad.note();
    }
    const double manyMedian = bench::median(manyMs);
    const double oneMedian = bench::median(oneMs);
    std::printf("the sign-in's adoption of %d jobs without a user id, median of 5: %.1f ms, one "
                "job %.1f ms (goal: the first job within 1000 ms of an empty folder's: %s)  "
                "[%s]\n",
                rows, manyMedian, oneMedian, bench::verdict(manyMedian - oneMedian <= 1000),
                adoptionLoad.text().constData());

    // The first job of a start: a fresh job beside 10,000 old files no poll of this run has
    // seen, against the same job in an empty folder, from the poll's start to the job handed on.
    auto clear = [&] {
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            QFile::remove(folder + QLatin1Char('/') + name);
        }
    };
    auto fresh = [&](int round) {
        const QString path = folder + QStringLiteral("/fresh-%1.ps").arg(round);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        file.write("%!PS\n");
        file.close();
        const time_t at = static_cast<time_t>(QDateTime::currentSecsSinceEpoch() - 5);
        utimbuf times{at, at};
        return ::utime(QFile::encodeName(path).constData(), &times) == 0;
    };
    auto firstJobMs = [&] {
        QuietNavigation navigation;
        QElapsedTimer poll;
        poll.start();
        navigation.startPrintJob();
        return navigation.jobStarted.isValid()
                   ? static_cast<double>(poll.nsecsElapsed() -
                                         navigation.jobStarted.nsecsElapsed()) /
                         1e6
                   : -1.0;
    };
    std::vector<double> withOld;
    std::vector<double> empty;
    bench::LoadSpan load;
    const int starts = 3;
    for (int round = 0; round < starts; ++round) {
        clear();
        const int first = 20000 + round * 10000;
        if (!fill(folder, first, first + 10000) || !fresh(round)) {
            std::fprintf(stderr, "cannot write the spool files\n");
            return 1;
        }
        withOld.push_back(firstJobMs());
        clear();
        if (!fresh(100 + round)) {
            return 1;
        }
        empty.push_back(firstJobMs());
        load.note();
    }
    const double oldMs = bench::median(withOld);
    const double emptyMs = bench::median(empty);
    std::printf("first job of a start, median of %d: %.1f ms beside 10000 old files no poll has "
                "seen, %.1f ms in an empty folder (goal: within 1000 ms of it: %s)  [%s]\n",
                starts, oldMs, emptyMs, bench::verdict(oldMs >= 0 && oldMs - emptyMs <= 1000),
                load.text().constData());

    return 0;
}
