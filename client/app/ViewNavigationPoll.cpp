#include "client/app/ViewNavigation.h"
#include "client/pipeline/JobRoad.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/pipeline/authorisation/OwnerRoads.h"
#include "client/pipeline/intake/JobEndMark.h"
#include "client/pipeline/intake/PrinterDeterminationController.h"
#include "client/pipeline/intake/SpoolScanner.h"
#include "client/pipeline/intake/SpoolWriters.h"
#include "client/service/StoredPassword.h"
#include "client/session/WebSignOnView.h"
#include "client/state/ClientState.h"
#include "client/state/JobRetryWatch.h"
#include "client/state/RunOnMainQueueWithoutDeadlocking.h"
#include "client/store/DatabaseController.h"
#include "client/store/DocumentNames.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/LogQuietSection.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoopThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include <sys/stat.h>

namespace {

std::atomic<int> pollIntervalMs{3000};

QString userDefault(const char* key) {
    return UserDefaults::string(QString::fromLatin1(key));
}

bool userDefaultPresent(const char* key) {
    return UserDefaults::contains(QString::fromLatin1(key)) &&
           UserDefaults::value(QString::fromLatin1(key)).isValid();
}

QString plistText(const char* key) {
    return GeneralModel().plistValue(QString::fromLatin1(key)).toString();
}

bool fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

// The old files this run of the client has registered or found registered.
Guarded<QSet<QString>>& staleFilesLookedAt() {
    static Guarded<QSet<QString>> seen;
    return seen;
}

bool staleFileLookedAt(const QString& path) {
    return staleFilesLookedAt().update(
        [&path](QSet<QString>& paths) { return paths.contains(path); });
}

void lookedAtStaleFile(const QString& path) {
    staleFilesLookedAt().update([&path](QSet<QString>& paths) { paths.insert(path); });
}

// The tracking word of a job file found too old to be sent on its own.
const QString kTooOldWord = QStringLiteral("PS_FILE_TOO_OLD");
// The tracking word of a job file whose writer stopped before the end mark of its format.
const QString kIncompleteWord = QStringLiteral("PS_FILE_INCOMPLETE");

// On a lab computer nobody is signed in on, every waiting job is in a running hold or
// cancelled. A job put back to waiting outside a hold (its hold ended by a web sign-on or a
// guest print, its sign-in then refused or failed) whose file has grown older than the poll's
// window is found by no fresh file any more; it is held again at once, or the next person's
// sign-in would print it.
bool waitsOutsideAHold(DatabaseController& store, bool signedIn) {
    if (signedIn || plistText("pcTypeSession") != QLatin1String("LABUSER") ||
        plistText("LabUserType") == QLatin1String("AD")) {
        return false;
    }
    const QStringList held = SessionFlags::shared().windowTimerRuns()
                                 ? CurrentJob::shared().heldPrintPaths.get()
                                 : QStringList();
    const std::vector<FileDetail> waiting = store.fetchFileDetailsWithStatusIn(QStringLiteral("N"));
    return std::any_of(waiting.begin(), waiting.end(),
                       [&held](const FileDetail& row) { return !held.contains(row.file_path); });
}

QString tooOldText(const QStringList& names) {
    return QStringLiteral("Not sent, printed more than 3 minutes ago: %1. Retry it from the Quor "
                          "menu to print it.")
        .arg(DocumentNames::listed(names));
}

// Whether the PDF document `name` has stopped changing: unchanged for the settling time and not
// held open by a writer that wrote to it since (a writer may pause longer than the settling
// time between two revisions). A writer that has held it for the age limit without writing is
// not waited for any longer. A document not listed is judged at a later poll.
bool pdfSettled(SpoolSettling& settling, const SpoolWriters& writers, const QString& folder,
                const QList<SpoolScanner::Entry>& entries, const QString& name,
                const QDateTime& now) {
    for (const SpoolScanner::Entry& entry : entries) {
        if (entry.name == name) {
            const bool settled = settling.settled(folder + QLatin1Char('/') + name, entry, now);
            return settled &&
                   (!writers.stillOpen(name) ||
                    SpoolScanner::tooOld(SpoolScanner::ageSeconds(now, entry.modifiedNs)));
        }
    }
    return false;
}

QString incompleteText(const QStringList& names) {
    return QStringLiteral("Not sent, the document was not written to the end: %1. Retry it from "
                          "the Quor menu to print it.")
        .arg(DocumentNames::listed(names));
}

// When the unfinished jobs are tried again on their own: a pause of "jobRetryFirstSeconds" (30)
// after a job failed, doubled after each retry up to "jobRetryLimitSeconds" (900), and at once
// when a job completed meanwhile (the service answers again). Jobs leave the retry with the
// four-day window of the user's jobs.
struct RetrySchedule {
    std::optional<QDateTime> due;
    int pauseSeconds = 0;
    QString lastCompletion;
};

Guarded<RetrySchedule>& retrySchedule() {
    static Guarded<RetrySchedule> schedule;
    return schedule;
}

int secondsSetting(const char* key, int fallback) {
    bool ok = false;
    const int value = UserDefaults::value(QString::fromLatin1(key)).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

// Whether the last retry of unfinished jobs could not read the store (another process held it
// past the busy time-out): it found nothing because it read nothing, so the retry stays due
// until one read the store. Mended: a client started while the store was held left a job
// killed in the middle "PROCESSING" until the next start.
std::atomic<bool> retryLeftUnread{false};

// The jobs the retry of unfinished jobs looks at: the user's, and those taken before the stored
// credentials had a user id (the retry's authorisation gives it, and the job with it). On a lab
// computer a job without a user is another student's, left by a sign-in that ended: it never
// goes under this user's account. One read, with whether each waits for the user's own Retry.
// Of the jobs without a user id, whose account the retry takes: on a personal computer the
// signed-in account's own, on a lab computer none.
QString unownedJobsOf() {
    return plistText("pcTypeSession") != QLatin1String("LABUSER") ? userDefault("usernameSession")
                                                                  : QString();
}

// Registers files the poll will not send on its own as failed jobs with the tracking `word`,
// owned by the account signed in now when there is one (its Retry sends them); gives the names
// of those the store took. `stored` says whether the store took the transaction at all.
// The files go in short transactions: the poll's own job runs meanwhile on the pipeline's
// thread, and each of its writes waits for the poll's transaction to end (one transaction over
// 10,000 files held the job's sign-in for seconds). While the pipeline has work the transactions
// are a few files each and the poll pauses between two of them for as long as a writer waiting
// on the store sleeps at most between its tries, so the job's writes get in at once; without
// work they are larger and follow each other. The pauses end after 2 s in all, so a long job
// does not keep the poll from the folder: its writes then wait for a transaction of 500 files
// at most (tens of milliseconds).
QStringList registerFailedFiles(DatabaseController& store, const QStringList& paths,
                                const QString& word, bool signedIn, bool& stored) {
    constexpr qsizetype kFilesATransaction = 500;
    constexpr qsizetype kFilesATransactionBesideAJob = 20;
    constexpr unsigned long kPauseForTheJobsWritesMs = 100;
    constexpr unsigned long kMostPausedMs = 2000;
    unsigned long paused = 0;
    stored = true;
    QStringList registered;
    for (qsizetype first = 0; first < paths.size();) {
        const bool besideAJob = paused < kMostPausedMs && PipelineExecutor::shared().busy();
        if (first > 0 && besideAJob) {
            QThread::msleep(kPauseForTheJobsWritesMs);
            paused += kPauseForTheJobsWritesMs;
        }
        const qsizetype count = besideAJob ? kFilesATransactionBesideAJob : kFilesATransaction;
        bool chunkStored = false;
        const QStringList chunk = store.registerTooOldFiles(
            paths.mid(first, count), userDefault("userIdSession"), word, &chunkStored);
        if (!chunkStored) {
            // Left to the next poll, which skips those registered already.
            stored = false;
            break;
        }
        if (signedIn && !chunk.isEmpty()) {
            store.recordJobOwnerOfPaths(chunk, OwnerRoads::signedInAccount());
        }
        registered << chunk;
        first += count;
    }
    QStringList names;
    for (const QString& path : registered) {
        names << QFileInfo(path).fileName();
    }
    return names;
}

// The tracking words of the jobs only the user's Retry sends: too old, not written to the end.
QStringList usersRetryWords() {
    return {kTooOldWord, kIncompleteWord};
}

bool retriedJobs(DatabaseController& store, bool withCompleted,
                 std::vector<DatabaseController::RetriedJob>& jobs) {
    return store.readRetriedJobs(withCompleted, unownedJobsOf(), usersRetryWords(), jobs);
}

// What the retry's schedule last read from the store, and the store file as it was then.
struct RetryOutlook {
    QString storeFile;
    qint64 storeModifiedNs = 0;
    qint64 storeSize = -1;
    std::chrono::system_clock::time_point readAt;
    QDateTime clockAt;
    QString unownedOf;
    QString userId;
    bool failedJob = false;
    QString lastCompletion;
};

Guarded<std::optional<RetryOutlook>>& retryOutlook() {
    static Guarded<std::optional<RetryOutlook>> outlook;
    return outlook;
}

// Whether one of the retried jobs failed and the newest completion, read from the store in one
// statement, and only when the store file changed since the last read: an idle client over
// thousands of old failed jobs asks every poll, and the answer changes only with a write. A read
// is trusted only for a file last written well before it (file times are coarse), and not for
// longer than a minute, by the real clock or the client's (jobs leave the four-day window as time
// passes).
bool readRetryOutlook(DatabaseController& store, bool& failedJob, QString& lastCompletion) {
    using namespace std::chrono;
    const QString unowned = unownedJobsOf();
    const QString userId = userDefault("userIdSession");
    struct stat info {};
    const bool stated = ::stat(QFile::encodeName(store.storeFile()).constData(), &info) == 0;
    const qint64 modifiedNs =
        stated ? static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec
               : 0;
    const auto now = system_clock::now();
    const std::optional<RetryOutlook> last = retryOutlook().get();
    if (stated && last && last->storeFile == store.storeFile() &&
        last->storeModifiedNs == modifiedNs && last->storeSize == info.st_size &&
        last->unownedOf == unowned && last->userId == userId && now >= last->readAt &&
        now - last->readAt < minutes(1) && std::abs(last->clockAt.secsTo(Clock::now())) < 60 &&
        last->readAt - system_clock::time_point(nanoseconds(modifiedNs)) > seconds(2)) {
        failedJob = last->failedJob;
        lastCompletion = last->lastCompletion;
        return true;
    }
    // Read once a minute with nothing changed: its lines are the poll's only difference from
    // the poll before, and would log that poll and the next one whole.
    const LogQuietSection quiet(QStringLiteral("retry outlook read"));
    if (!store.readRetryOutlook(unowned, usersRetryWords(), failedJob, lastCompletion)) {
        retryOutlook().set(std::nullopt);
        return false;
    }
    retryOutlook().set(RetryOutlook{store.storeFile(), modifiedNs, stated ? info.st_size : -1, now,
                                    Clock::now(), unowned, userId, failedJob, lastCompletion});
    return true;
}

// Whether the retry of unfinished jobs is due now (and, when it is, the next one is planned).
bool retryDue(DatabaseController& store) {
    // A job whose record could not be read is still "PROCESSING" in its row, as is every job of
    // a retry that could not read the store; a retrying job's row may read "PROCESSING" while a
    // retry tries it, which must not start the pause over.
    bool unfinished =
        JobRoad::jobsLeftUnread() || retryLeftUnread.load() || JobRetryWatch::anyRetrying();
    bool failedJob = false;
    QString lastCompletion;
    if (!readRetryOutlook(store, failedJob, lastCompletion)) {
        // Nothing is known: the schedule stays as it is.
        return false;
    }
    unfinished = unfinished || failedJob;
    const QDateTime now = Clock::now();
    const int first = secondsSetting("jobRetryFirstSeconds", 30);
    const int limit = std::max(first, secondsSetting("jobRetryLimitSeconds", 900));
    return retrySchedule().update([&](RetrySchedule& schedule) {
        const bool completedSince =
            !schedule.lastCompletion.isNull() && lastCompletion > schedule.lastCompletion;
        if (!lastCompletion.isEmpty()) {
            schedule.lastCompletion = lastCompletion;
        } else if (schedule.lastCompletion.isNull()) {
            schedule.lastCompletion = QStringLiteral("");
        }
        if (!unfinished) {
            schedule.due.reset();
            schedule.pauseSeconds = first;
            return false;
        }
        if (schedule.pauseSeconds <= 0 || completedSince) {
            schedule.pauseSeconds = first;
        }
        // A clock stepped back must not put the retry off by as much.
        if (!schedule.due || completedSince || now.secsTo(*schedule.due) > schedule.pauseSeconds) {
            schedule.due = completedSince ? now : now.addSecs(schedule.pauseSeconds);
        }
        if (now < *schedule.due) {
            return false;
        }
        schedule.pauseSeconds = std::min(schedule.pauseSeconds * 2, limit);
        schedule.due = now.addSecs(schedule.pauseSeconds);
        return true;
    });
}

} // namespace

void ViewNavigation::setPollIntervalForTesting(int milliseconds) {
    pollIntervalMs = milliseconds;
}

int ViewNavigation::pollInterval() {
    return pollIntervalMs.load();
}

std::vector<FileDetail> ViewNavigation::fetchedRecordsArray() const {
    return fetchedRecordsArray_.get();
}

void ViewNavigation::startPollThread() {
    if (pollThread_) {
        return;
    }
    pollThread_ = std::make_unique<RunLoopThread>(QStringLiteral("spool poll"));
    pollThread_->startLoop();
    pollThread_->invoke([this] { doPrintJob(); });
}

void ViewNavigation::stopPollThread() {
    if (pollThread_) {
        pollThread_->stopLoop();
        pollThread_.reset();
    }
    // The retry's look into the store runs on this controller; its jobs do not.
    if (const PipelineExecutor::TicketPtr retry = syncTicket_.get()) {
        retry->wait();
    }
}

void ViewNavigation::doPrintJob() {
    Logger::log(QStringLiteral("ViewNavigation:: doPrintJob: starts"));
    // The timer lives on this thread, so every poll and the pipeline it starts run here.
    auto* timer = new QTimer(pollThread_ ? pollThread_->context() : nullptr);
    timer->setInterval(pollInterval());
    QObject::connect(timer, &QTimer::timeout, timer, [this] { startPrintJob(); });
    timer->start();
}

void ViewNavigation::runSessionSchoolViews() {
    displaySessionViews();
    const QString pcType = plistText("pcTypeSession");
    Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: pcTypeSession - %1").arg(pcType));
    if (pcType == QLatin1String("LABUSER")) {
        const int enableGuest =
            GeneralModel().plistValue(QStringLiteral("enableGuestSession")).toInt();
        UserDefaults::setValue(QStringLiteral("enableGuest"), QString::number(enableGuest));
        displayLabUserViewStartOPeration();
        const QString labUserType = plistText("LabUserType");
        if (labUserType == QLatin1String("AD")) {
            hideGuestPrinting();
        } else if (enableGuest == 1) {
            showGuestPrinting();
        }
    } else {
        hideGuestPrinting();
    }
    SessionFlags& flags = SessionFlags::shared();
    if (QTimer* reload = flags.webReloadTimer.get()) {
        reload->stop();
    }
    flags.webReloadTimer.set(nullptr);
    showProgressBar();
    WebSignOnView::removeCachedResponses();
    flags.webLoginLoaded = 0;
    bringWindowForward();
    UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"),
                           GeneralModel().plistValue(QStringLiteral("schoolShibUrlSession")));
    displayWebView();
}

void ViewNavigation::startPrintJob() {
    // The pipeline's waits spin this thread's event loop, which also carries the poll timer:
    // a poll that comes due meanwhile is skipped rather than run inside the first.
    if (pollRunning_.exchange(true)) {
        return;
    }
    struct Reset {
        std::atomic<bool>& flag;
        ~Reset() { flag = false; }
    } reset{pollRunning_};
    const std::vector<PipelineExecutor::TicketPtr> tickets = pollSpoolFolder();
    // The poll waits for the jobs it took, and looks at the folder again at every interval
    // meanwhile: a document printed while they run is taken and queued behind them at once,
    // listed as waiting from the time it was printed, instead of after them, minutes later.
    while (!PipelineExecutor::waitForAll(tickets, pollInterval())) {
        pollSpoolFolder();
    }
}

std::vector<PipelineExecutor::TicketPtr> ViewNavigation::pollSpoolFolder() {
    std::vector<PipelineExecutor::TicketPtr> tickets;
    const QDateTime pollStart = Clock::now();
    // An idle client polls all day: a poll that found nothing new leaves no line.
    const LogQuietSection quiet(QStringLiteral("spool poll"));

    Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: starts"));
    Logger::log(QStringLiteral("start print job"));
    DatabaseController store;
    // The registrations' tracking rows go to the store with the take that follows them.
    const DatabaseController::WriteHold hold(store.storeFile());
    SessionFlags& flags = SessionFlags::shared();

    // 2. Relaunch request, with the web sign-on school's views. Those belong to the request:
    // laid out and loaded at every poll, the sign-on page would lose what the user types into
    // it every three seconds, and the window would jump forward.
    if (flags.relaunchAtNextPoll.isYes()) {
        runOnMainQueueWithoutDeadlocking([this, &flags] {
            flags.relaunchAtNextPoll.setNo();
            bringWindowForward();
            relaunchAfterDelay(0.2);
        });
        const QString schoolType = plistText("schoolTypeSession");
        Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: schoolTypeSession - %1")
                        .arg(schoolType));
        if (schoolType == QLatin1String("SESSION")) {
            runOnMainQueueWithoutDeadlocking([this] { runSessionSchoolViews(); });
        }
    }

    // 3. Signed in means both stored credentials are present.
    const bool signedIn =
        userDefaultPresent("usernameSession") && userDefaultPresent("passwordSession");

    // 4. Clear-login request.
    if (flags.clearLoginAtNextPoll.isYes()) {
        flags.clearLoginAtNextPoll.setNo();
        runOnMainQueueWithoutDeadlocking([this] {
            emptyUserNameAndPassword();
            bringWindowForward();
        });
    }

    // 5. and 6. The job files of the spool folder, oldest first.
    const QString folder = Folders::spoolFolder(GeneralModel::userName());
    Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: path of PS - %1").arg(folder));
    // Which files a writer still holds open; read before the listing, so a file closed after
    // the listing is judged by what the listing saw.
    spoolWriters_.update(folder);
    const QList<SpoolScanner::Entry> entries = SpoolScanner::listEntries(folder);
    // The listing and the verdict on stale files are logged only when the folder changed.
    const bool listingChanged = spoolListingLog_.writeIfChanged(entries);
    const QList<SpoolScanner::Entry> jobs = SpoolScanner::jobFiles(entries);

    QStringList processUuids;
    QStringList processPaths;
    QStringList waitingPaths;

    // 7. and 8. Every job file is judged by its own age, oldest first. One that is whole and
    // was younger than 180 seconds when a poll first saw it is registered, however many there
    // are; one not whole yet waits for a later poll (the print system writes it in place). An
    // older one was printed long ago and is not sent on its own: it is registered once as a
    // failed job the user is told of and can retry. A file dated after the present moment
    // means the clock was stepped back: once unchanged for 2 seconds it counts as fresh.
    bool fresh = false;
    QStringList tooOldPaths;
    QStringList incompletePaths;
    // In UTC: every file's age is measured from it, and a local time would look the zone up
    // again for each file.
    const QDateTime now = Clock::now().toUTC();
    const qint64 previousStartNs =
        previousPollStart_ ? previousPollStart_->toMSecsSinceEpoch() * 1'000'000 : 0;
    for (const SpoolScanner::Entry& entry : jobs) {
        const QString path = folder + QLatin1Char('/') + entry.name;
        // A job this run registered keeps its file (no deletion after the upload): while the
        // file is as it was then, a signed-in user's poll has nothing to do or say about it. It
        // was registered again at every poll for three minutes, with a timing line that changed
        // every poll, so an idle client's log grew without anything happening.
        if (signedIn && spoolFirstSight_.stillTaken(path, entry.modifiedNs, entry.size)) {
            continue;
        }
        const double age = SpoolScanner::ageSeconds(now, entry.modifiedNs);
        const bool settled = spoolSettling_.settled(path, entry, now);
        const bool missedWhileBusy = previousPollStart_ && entry.modifiedNs > previousStartNs;
        // Judged by its age when first seen: the client's own delays never age a file.
        const bool seenFresh =
            spoolFirstSight_.fresh(path, !SpoolScanner::tooOld(age) || missedWhileBusy);
        // A file whose format closes with a mark is never whole without it; without it, it may
        // still grow and is never judged by its content. A PDF may grow past its mark (an
        // incremental update), so it also has to have stopped changing. A PDF-queue job is its
        // document and the metadata file beside it, which has no mark: both must have settled.
        const SpoolScanner::Kind kind = SpoolScanner::kindOf(entry.name);
        const JobEndMark::State mark =
            seenFresh ? JobEndMark::of(path, kind) : JobEndMark::State::NoMark;
        // A writer that still holds the file (its document, for a PDF-queue job) may write its
        // job yet; one that held it unchanged for the age limit is not waited for any longer.
        const QString written =
            kind == SpoolScanner::Kind::PdfMetadata
                ? entry.name.chopped(static_cast<qsizetype>(sizeof(".metadata") - 1))
                : entry.name;
        const bool writerHolds = spoolWriters_.stillOpen(written) && !SpoolScanner::tooOld(age);
        bool whole = false;
        switch (mark) {
        case JobEndMark::State::Missing:
        case JobEndMark::State::Unwritten:
            break;
        case JobEndMark::State::NoMark:
            whole = settled && !writerHolds;
            break;
        case JobEndMark::State::Present:
            whole = kind != SpoolScanner::Kind::PdfMetadata || settled;
            break;
        case JobEndMark::State::PresentUnlessUpdated: {
            const QString document =
                kind == SpoolScanner::Kind::PdfMetadata
                    ? entry.name.chopped(static_cast<qsizetype>(sizeof(".metadata") - 1))
                    : entry.name;
            whole = (kind != SpoolScanner::Kind::PdfMetadata || settled) &&
                    pdfSettled(spoolSettling_, spoolWriters_, folder, entries, document, now);
            break;
        }
        }
        const bool takeNow = seenFresh && whole;
        const bool stale = settled && !seenFresh;
        // Unwritten to for the age limit and still without its end mark: its writer stopped.
        // Holding no job yet and closed by its writer (or held unchanged for the age limit):
        // whatever comes later comes as a rewrite, which takes it up again.
        const bool incomplete =
            seenFresh && settled &&
            ((mark == JobEndMark::State::Missing && SpoolScanner::tooOld(age)) ||
             (mark == JobEndMark::State::Unwritten && !writerHolds));
        const bool newest = &entry == &jobs.last();
        // The newest file's verdict is logged, the others' are not: a folder of many old files
        // would otherwise fill the log.
        if (newest && (takeNow || (stale && listingChanged))) {
            const QString modified = QDateTime::fromMSecsSinceEpoch(entry.modifiedNs / 1'000'000)
                                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            Logger::log(QStringLiteral("%1, modified time %2").arg(path, modified));
            Logger::log(QStringLiteral("Seconds difference is - %1").arg(age, 0, 'f', 6));
            if (stale) {
                Logger::log(QStringLiteral("Time difference is high. Fail to process the file "));
                Logger::log(QStringLiteral("%1, modified time is %2").arg(path, modified));
                Logger::log(QStringLiteral("Seconds difference is - %1").arg(age, 0, 'f', 6));
                Logger::log(
                    QStringLiteral("ERROR : Clear the PS file in the path ---> %1").arg(path));
            }
        }
        if (flags.guestUploadActive.isYes() || (!takeNow && !stale && !incomplete)) {
            continue;
        }
        if (incomplete) {
            incompletePaths << path;
            continue;
        }
        // An old file is looked at once per run: every poll would otherwise ask the store about
        // each file of a folder that keeps its old jobs.
        if (stale) {
            if (!staleFileLookedAt(path)) {
                tooOldPaths << path;
            }
            continue;
        }
        // Registration leaves the job in flight alone: a job may be running meanwhile.
        const QDateTime printed = QDateTime::fromMSecsSinceEpoch(entry.modifiedNs / 1'000'000);
        // A registration the store did not take (another process held it) is tried again at the
        // next poll.
        if (store.registerFileDetails(path, printed).isEmpty()) {
            if (!store.reopenFinishedFile(path, kIncompleteWord).isEmpty()) {
                // Told "not written to the end" earlier; its writer has finished it since.
                Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: %1 is whole now and "
                                           "waits to be sent")
                                .arg(path));
            }
            spoolFirstSight_.taken(path);
        } else {
            spoolFirstSight_.takenAs(path, entry.modifiedNs, entry.size);
        }
        fresh = true;
        if (kind == SpoolScanner::Kind::PdfMetadata) {
            Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: pdf metadata file"));
        }
    }
    spoolSettling_.endPoll();

    if (fresh || waitsOutsideAHold(store, signedIn)) {

        // 9. Pick-up of every waiting job, taken for the account signed in now.
        const JobOwner account = signedIn ? OwnerRoads::signedInAccount() : JobOwner();
        for (const FileDetail& row : store.fetchFileDetailsWithStatusIn(QStringLiteral("N"))) {
            if (signedIn) {
                if (store.takeJob(row.uuid, account)) {
                    processUuids << row.uuid;
                    processPaths << row.file_path;
                }
            } else {
                waitingPaths << row.file_path;
            }
        }
    }

    // 10. The hand-over lists of another instance are consumed.
    UserDefaults::remove(QStringLiteral("tableViewDataTextSession"));
    UserDefaults::remove(QStringLiteral("uniqueIdDataSession"));

    // 11. Stay-signed-in prompt after a lab job completed.
    if (flags.labPromptPending.isYes()) {
        flags.labPromptPending.setNo();
        if (GeneralModel().plistValue(QStringLiteral("printPromptSession")).toInt() == 1 &&
            GeneralModel().getPSfile().isEmpty() && store.checkProcessingFile().empty() &&
            checkLogoutScreen.get() == QLatin1String("no")) {
            MainThread::post([this] { showCompleteAlertInDelegate(); });
        }
    }

    if (!processUuids.isEmpty()) {
        // 12. Each job goes to the pipeline's thread, which runs one job at a time; the poll
        // waits for them once it is done (startPrintJob).
        const JobOwner owner = OwnerRoads::signedInAccount();
        const QString userId = owner.userId();
        for (qsizetype i = 0; i < processUuids.size(); ++i) {
            const QString uuid = processUuids[i];
            const QString path = processPaths[i];
            tickets.push_back(PipelineExecutor::shared().submitJob(
                uuid, path, QStringLiteral("spool poll"), [this, uuid, path, userId, owner] {
                    JobOwner::setForWorkInFlight(owner);
                    if (OwnerRoads::endJobOfEndedSession()) {
                        return;
                    }
                    DatabaseController jobStore;
                    if (fileExists(path)) {
                        if (!userId.isEmpty()) {
                            jobStore.updateUUIDUserId(userId, uuid);
                        }
                        startOperation();
                    } else {
                        jobStore.deleteRecord(0, uuid);
                        Logger::log(QStringLiteral(
                            "ViewNavigation:: startPrintJob: Record deleted from Sqlite"));
                    }
                }));
        }
    } else if (!waitingPaths.isEmpty()) {
        // 13.1 A guest print asked for in the login window takes the newest waiting job.
        if (flags.guestPrintPending.isYes()) {
            flags.guestPrintPending.setNo();
            flags.guestPrintStarted.setYes();
            const auto waiting = store.fetchFileDetailsWithStatusIn(QStringLiteral("N"));
            QString uuid;
            QString path = QStringLiteral("");
            // The newest one the guest may take: a job kept for a named sign-in is not.
            for (auto row = waiting.rbegin(); row != waiting.rend(); ++row) {
                if (store.takeJob(row->uuid, JobOwner::guest(SignInSession::current()))) {
                    uuid = row->uuid;
                    path = row->file_path;
                    break;
                }
            }
            // The guest screen hands this job, and no other, to the pipeline's thread.
            PipelineExecutor::shared()
                .submitJob(uuid, path, QStringLiteral("guest print"),
                           [this, uuid, path] {
                               MainThread::post([this, uuid, path] { guestPrint(uuid, path); });
                           })
                ->wait();
        }
        // 13.2 Lab hold.
        const QString pcType = plistText("pcTypeSession");
        Logger::log(
            QStringLiteral("ViewNavigation:: startPrintJob: pcTypeSession - %1").arg(pcType));
        const QString labUserType = plistText("LabUserType");
        if (pcType == QLatin1String("LABUSER") && !flags.guestPrintStarted.isYes() &&
            labUserType != QLatin1String("AD")) {
            // Every waiting job belongs to the hold, not only the newest.
            holdWaitingJobs(waitingPaths);
        }
        // 13.3
        runOnMainQueueWithoutDeadlocking([this] {
            if (!isWizardWindowVisible()) {
                bringWindowForward();
            }
        });
    }

    // After the new jobs: a folder of thousands of old files must not hold up the first job of
    // a start. Too old to be sent on its own: a failed job of the signed-in user (when one is),
    // taken, so no sign-in picks it up, and marked so that only the user's own Retry sends it. The
    // mark is written whatever sign-in marker is up: without it the automatic retry would send the
    // file the user was told was not sent. All of them at once, in one line of log. A store that
    // does not take them (another process holds it) leaves them to the next poll.
    if (!tooOldPaths.isEmpty()) {
        bool stored = false;
        const QStringList tooOld =
            registerFailedFiles(store, tooOldPaths, kTooOldWord, signedIn, stored);
        if (stored) {
            for (const QString& path : tooOldPaths) {
                lookedAtStaleFile(path);
            }
        }
        if (!tooOld.isEmpty()) {
            Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: %1 job files printed more "
                                       "than 3 minutes ago registered as failed: %2")
                            .arg(tooOld.size())
                            .arg(DocumentNames::listed(tooOld)));
            showNotification(QStringLiteral("Process"), tooOldText(tooOld));
        }
    }
    // A document whose writer stopped before its end is kept, never refused or deleted for its
    // content: a failed job the user is told of and can retry once it is whole.
    if (!incompletePaths.isEmpty()) {
        bool stored = false;
        const QStringList incomplete =
            registerFailedFiles(store, incompletePaths, kIncompleteWord, signedIn, stored);
        if (stored) {
            for (const QString& path : incompletePaths) {
                spoolFirstSight_.taken(path);
            }
        }
        if (!incomplete.isEmpty()) {
            Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: %1 job files never "
                                       "written whole registered as failed: %2")
                            .arg(incomplete.size())
                            .arg(DocumentNames::listed(incomplete)));
            showNotification(QStringLiteral("Process"), incompleteText(incomplete));
        }
    }
    spoolFirstSight_.endPoll();

    // A failed job is tried again on its own once its pause is over, through the one executor.
    if (signedIn && !flags.guestSession.isYes() && retryDue(store)) {
        Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: retry of unfinished jobs due"));
        syncing();
    }

    // 14. to 16.
    runOnMainQueueWithoutDeadlocking([this] { updateNormalIcon(); });
    if (flags.closeWindowAtNextPoll.isYes()) {
        flags.closeWindowAtNextPoll.setNo();
        runOnMainQueueWithoutDeadlocking([this] { closeWizardWindow(); });
    }
    if (flags.showWindowAtNextPoll.exchange(0) == 1) {
        runOnMainQueueWithoutDeadlocking([this] { bringWindowForward(); });
    }
    previousPollStart_ = pollStart;
    Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: ends"));
    ++pollsEnded_;
    return tickets;
}

void ViewNavigation::startOperation() {
    ScopedTrace trace("ViewNavigation", "startOperation");
    PrinterDeterminationController::sharedInstanceBackground().determinePrinter(
        CurrentJob::shared().currentFilePath.get());
    const QString printerType = JobSettings::shared().printerType.get();
    if (printerType == QLatin1String("R450")) {
        checkingR450Papersize();
    } else if (printerType == QLatin1String("PDF")) {
        checkingPdfPapersize();
    } else {
        // PCL jobs, and jobs whose file could not be opened, have no paper-size gate.
        startPrintProcess();
    }
}

void ViewNavigation::syncing() {
    ScopedTrace trace("ViewNavigation", "syncing");
    if (SessionFlags::shared().guestSession.isYes()) {
        return;
    }
    // The retry is the session's that asked for it: a sign-out ends it, queued or running.
    const SignInSession::Generation session = SignInSession::current();
    SessionFlags::shared().networkAlertCount = 0;
    // The retry goes to the pipeline's thread like every job: a retry already waiting there
    // will see every row this one would, and each job it finds is queued once by its uuid.
    // The shared host (a spare controller a sign-in leaves there) is let go by the next job
    // that replaces it: the queued retry holds it until it has run.
    std::shared_ptr<PipelineHost> owner = SharedInstances::shared().sharedViewNavigation.get();
    if (owner.get() != static_cast<PipelineHost*>(this)) {
        owner.reset();
    }
    syncTicket_.set(PipelineExecutor::shared().submit(QStringLiteral("retry of unuploaded jobs"),
                                                      QStringLiteral("retry of unuploaded jobs"),
                                                      [this, owner = std::move(owner), session] {
                                                          if (SignInSession::ended(session)) {
                                                              return;
                                                          }
                                                          doSyncingOperation(session);
                                                      }));
}

void ViewNavigation::doSyncingOperation(SignInSession::Generation session) {
    ScopedTrace trace("ViewNavigation", "doSyncingOperation");
    JobRoad::reportAbandoned();
    JobRoad::removeTemporaries();
    JobRoad::removeCompleted();
    DatabaseController store;
    std::vector<DatabaseController::RetriedJob> jobs;
    const bool read = retriedJobs(store, false, jobs);
    retryLeftUnread = !read;
    if (!read) {
        trace.log(QStringLiteral("the store could not be read; the retry stays due"));
    }
    std::vector<FileDetail> rows;
    rows.reserve(jobs.size());
    for (const DatabaseController::RetriedJob& job : jobs) {
        rows.push_back(job.row);
    }
    fetchedRecordsArray_.set(rows);
    std::vector<PipelineExecutor::TicketPtr> tickets;
    for (const DatabaseController::RetriedJob& job : jobs) {
        const FileDetail& row = job.row;
        if (row.status_in == QLatin1String("N")) {
            // Waiting for a sign-in, which takes it; the retry would take it a second time.
            continue;
        }
        if (job.waitsForTheUsersRetry) {
            continue;
        }
        const QString uuid = row.uuid;
        tickets.push_back(PipelineExecutor::shared().submitJob(
            uuid, row.file_path, QStringLiteral("retry of unuploaded jobs"),
            [uuid, session] { retryUnuploadedJob(uuid, session); }));
    }
    // Off the pipeline's thread the retry returns when its jobs have run; on it, they run
    // after it.
    PipelineExecutor::waitForAll(tickets);
}

void ViewNavigation::retryUnuploadedJob(const QString& uuid, SignInSession::Generation session) {
    ScopedTrace trace("ViewNavigation", "retryUnuploadedJob");
    if (session == SignInSession::kNone) {
        session = SignInSession::current();
    }
    // The job runs under its own owner, in the session that asked for the retry.
    const JobOwner owner = OwnerRoads::forRetry(uuid, session);
    JobOwner::setForWorkInFlight(owner);
    if (SignInSession::ended(session)) {
        trace.log(QStringLiteral("the session that asked for the retry ended"));
        return;
    }
    DatabaseController store;
    // The row is read again now that the job runs: it may have been completed, taken back to
    // waiting or removed while queued.
    const std::vector<FileDetail> rows = store.fetchFileDetails(uuid);
    if (rows.empty()) {
        trace.log(QStringLiteral("the job is gone"));
        return;
    }
    const FileDetail& row = rows.front();
    if (row.file_status == QLatin1String("COMPLETED") || row.status_in == QLatin1String("N")) {
        trace.log(QStringLiteral("the job is %1, status_in %2: nothing to retry")
                      .arg(row.file_status, row.status_in));
        return;
    }
    // A job uploaded already goes on without its spool file (the files go once the job is
    // registered): its registration is sent or completed, never dropped as a vanished job.
    if (!fileExists(row.file_path) && JobRoad::spoolFileNeeded(uuid)) {
        store.deleteRecord(0, uuid);
        Logger::log(
            QStringLiteral("ViewNavigation:: doSyncingOperation: Record deleted from Sqlite"));
        JobRoad::reportAbandoned();
        return;
    }
    const QString password = OwnerRoads::password(owner);
    PrinterDeterminationController::sharedInstanceBackground().determinePrinter(row.file_path);
    if (!JobRoad::spoolFileHoldsAJob()) {
        // Told as a print that failed: it waits for the student's Retry.
        return;
    }
    // A try the client makes on its own: the panel shows it, nothing announces it (the student
    // was told of the job when it was printed).
    JobRetryWatch::markRetrying(uuid);
    // A job that has its file id goes on from where it stopped, whoever is signed in: finishing
    // it can only print for the account it was issued to. Only one without an id is authorised
    // anew, and only with its own account's password.
    if (password.isEmpty()) {
        if (!JobRoad::resume(uuid)) {
            trace.log(QStringLiteral("%1 is not signed in: job %2 is kept for that account")
                          .arg(owner.userName(), uuid));
        }
        return;
    }
    if (JobRoad::resume(uuid)) {
        return;
    }
    LoginController().ws1Auth(owner.userName(), password);
}
