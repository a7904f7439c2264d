// bench_panel [rounds] [idle seconds] [failed]: the open tray panel's refresh with 100, 400 and
// 1,500 ready files, when nothing changed and when one row changed (an upload's percentage),
// against the same panel drawn once whole, measured in turn (the side that starts turning with the
// rounds); then the main thread's wake-ups a second while the signed-in panel stays open on a
// desktop whose tray never places the icon, against an empty event loop beside it. Runs on the
// offscreen platform in a private HOME. Reports medians, ratios, repaints and the machine's load
// beside the goals; then the process's share of a core while the signed-in panel stays open over
// 1,000 and 10,000 old failed jobs. Asserts nothing.
#include "BenchSupport.h"
#include "client/service/RestSettings.h"
#include "client/shell/panel/BackgroundView.h"
#include "client/shell/panel/Panel.h"
#include "client/shell/panel/PanelController.h"
#include "client/shell/panel/PanelControllerDelegate.h"
#include "client/shell/panel/PanelJobListModel.h"
#include "client/shell/panel/StatusItemView.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QUuid>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

void signIn() {
    UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("ada@school.example"));
    UserDefaults::setValue(QStringLiteral("passwordSession"), QStringLiteral("c2VjcmV0"));
    UserDefaults::setValue(QStringLiteral("userIdSession"), QStringLiteral("u-1"));
    UserDefaults::setValue(QStringLiteral("displaynameSession"), QStringLiteral("Ada"));
    // An open panel with a stored sign-in asks the service; nothing listens here.
    UserDefaults::setValue(QString::fromLatin1(RestSettings::kBaseAddressKey),
                           QStringLiteral("http://127.0.0.1:1/rest/"));
}

QVariantList readyFiles(int count) {
    QVariantList files;
    for (int i = 0; i < count; ++i) {
        files << QVariantMap{
            {QStringLiteral("filename"), QStringLiteral("Worksheet %1.pdf").arg(i)},
            {QStringLiteral("status"), QStringLiteral("READY_FOR_PRINT")},
            {QStringLiteral("releaseCode"), QString::number(100000 + i)},
            {QStringLiteral("numPages"), 1 + i % 9},
            {QStringLiteral("color"), i % 3 == 0},
            {QStringLiteral("duplexType"),
             i % 2 == 0 ? QStringLiteral("SIMPLEX") : QStringLiteral("DUPLEX_LONG")},
            {QStringLiteral("uploadTime"), QStringLiteral("10 Mar 2026 11:%1").arg(i % 60)},
            {QStringLiteral("Date"), QStringLiteral("2026-03-10 %1").arg(i, 5, 10, QChar('0'))}};
    }
    return files;
}

// Serves events until the refresh's store answer is back and what it asked to paint is painted.
bool refresh(PanelController& panel) {
    bool read = false;
    const auto connection =
        QObject::connect(&panel, &PanelController::storeRowsRead, [&read] { read = true; });
    panel.updateTable();
    QElapsedTimer clock;
    clock.start();
    while (!read && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    QObject::disconnect(connection);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return read;
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

class Delegate : public PanelControllerDelegate {
public:
    StatusItemView* view = nullptr;
    StatusItemView* statusItemViewForPanelController(PanelController*) override { return view; }
};

void refreshes(int rows, int rounds) {
    TestEnvironment env;
    resetClientState();
    UserDefaults::resetMemoryValuesForTesting();
    signIn();
    DatabaseController store;
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    store.insertFileDetailEntry(0, QString(), env.root() + QStringLiteral("/job.ps"), uuid);
    store.updateUUIDUserId(QStringLiteral("u-1"), uuid);
    store.fileNameUpdate(0, uuid, QStringLiteral("Essay.doc"), QStringLiteral("Color"),
                         QStringLiteral("2"));
    store.updateFilePercentage(QStringLiteral("PROCESSING"), uuid, QStringLiteral("1"));

    PanelController panel;
    SessionFlags::shared().clearReadyForPrint.setNo();
    panel.setReadyForPrintFiles(readyFiles(rows));
    panel.setHasActivePanel(true);
    refresh(panel);
    settle();
    PaintCounter counter;
    panel.backgroundView()->installEventFilter(&counter);
    panel.tableView()->viewport()->installEventFilter(&counter);

    int percentage = 1;
    std::vector<int> unchangedPaints;
    std::vector<int> changedPaints;
    const auto timedRefresh = [&](std::vector<int>& paints) {
        counter.paints = 0;
        const double ms = bench::timeMs([&] { return refresh(panel); });
        settle();
        paints.push_back(counter.paints);
        return ms;
    };
    struct Timed {
        std::function<double()> once;
        std::vector<double> times;
    };
    std::vector<Timed> sides{
        {[&] { return timedRefresh(unchangedPaints); }, {}},
        // The store write that changes the row comes before the refresh and is not timed.
        {[&] {
             store.updateFilePercentage(QStringLiteral("PROCESSING"), uuid,
                                        QString::number(++percentage % 100));
             return timedRefresh(changedPaints);
         },
         {}},
        {[&] {
             return bench::timeMs([&] {
                 panel.window()->grab();
                 return true;
             });
         },
         {}},
    };
    bench::LoadSpan load;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            Timed& side = sides[(static_cast<std::size_t>(round) + k) % sides.size()];
            side.times.push_back(side.once());
        }
        load.note();
    }
    const double unchanged = bench::median(sides[0].times);
    const double changed = bench::median(sides[1].times);
    const double whole = bench::median(sides[2].times);
    const auto mostPaints = [](const std::vector<int>& paints) {
        return paints.empty() ? 0 : *std::max_element(paints.begin(), paints.end());
    };
    std::printf("  %5d rows: nothing changed %7.2f ms (%.2fx the panel drawn whole, %d paints); "
                "one row changed %7.2f ms (%.2fx, %d paints); drawn whole %.2f ms; goal <= 50 "
                "ms: %s  [%s]\n",
                panel.model()->rowCount(), unchanged, unchanged / whole,
                mostPaints(unchangedPaints), changed, changed / whole, mostPaints(changedPaints),
                whole, bench::verdict(unchanged <= 50 && changed <= 50), load.text().constData());
    panel.setHasActivePanel(false);
    settle();
    UserDefaults::resetMemoryValuesForTesting();
    resetClientState();
}

// Voluntary context switches of the thread `tid` of this process: each is the thread going to
// wait, and so waking once more (a busy machine's preemptions are not counted).
long long switchesOf(long tid) {
    QFile file(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    long long total = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:")) {
            total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

// Wake-ups a second of the main thread while it serves its events for `seconds`.
double wakeUpsPerSecond(int seconds) {
    const long tid = static_cast<long>(::syscall(SYS_gettid));
    const long long before = switchesOf(tid);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    // The timer that ends the wait woke the thread once.
    return static_cast<double>(switchesOf(tid) - before - 1) / seconds;
}

void idle(int seconds) {
    TestEnvironment env;
    resetClientState();
    UserDefaults::resetMemoryValuesForTesting();
    signIn();
    PanelController::setRefreshIntervalForTesting(2000);
    bench::LoadSpan load;
    const double floor = wakeUpsPerSecond(seconds);
    {
        Delegate delegate;
        StatusItemView item(std::make_unique<QSystemTrayIcon>());
        // A desktop without a tray host: the icon is never placed.
        item.setGeometrySource([] { return QRect(); });
        delegate.view = &item;
        PanelController panel(&delegate);
        panel.setHasActivePanel(true);
        settle();
        // The first seconds ask the tray often, as a tray coming up answers soon.
        QEventLoop loop;
        QTimer::singleShot(40000, &loop, &QEventLoop::quit);
        loop.exec();
        const double opened = wakeUpsPerSecond(seconds);
        std::printf("  main thread, panel open, signed in, no tray host: %.2f wake-ups a second "
                    "(goal < 1: %s); an empty event loop %.2f  [%s]\n",
                    opened, bench::verdict(opened < 1.0), floor, load.text().constData());
        panel.setHasActivePanel(false);
        settle();
        const double closed = wakeUpsPerSecond(seconds);
        std::printf("  main thread, panel closed, signed in: %.2f wake-ups a second (goal < 1: "
                    "%s)  [%s]\n",
                    closed, bench::verdict(closed < 1.0), load.text().constData());
    }
    UserDefaults::resetMemoryValuesForTesting();
    resetClientState();
}

// CPU time of the whole process (every thread, the windows' store thread too), in seconds.
double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Share of one core the process used while it served its events for `seconds`.
double coreShareOver(int seconds) {
    const double before = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return (processCpuSeconds() - before) / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
}

// The signed-in panel left open over `failed` failed jobs of the user (files found too old, as a
// spool folder that keeps its old jobs leaves them), with its own 2 s refresh: the process's
// share of a core open and closed, and the store calls a refresh makes, beside one bare read of
// the same rows from the store.
void openOverFailedJobs(int failed, int seconds) {
    TestEnvironment env;
    resetClientState();
    UserDefaults::resetMemoryValuesForTesting();
    signIn();
    QStringList paths;
    for (int i = 0; i < failed; ++i) {
        paths << env.root() + QStringLiteral("/spool/old-%1.ps").arg(i);
    }
    DatabaseController().registerTooOldFiles(paths, QStringLiteral("u-1"),
                                             QStringLiteral("PS_FILE_TOO_OLD"), nullptr);
    std::vector<double> bare;
    for (int i = 0; i < 5; ++i) {
        bare.push_back(bench::timeMs([&] {
            SQLite::Database db(QFile::encodeName(DatabaseController().storeFile()).toStdString(),
                                SQLite::OPEN_READONLY);
            SQLite::Statement query(db, "SELECT * FROM FileDetail WHERE user_id = 'u-1'");
            int rows = 0;
            while (query.executeStep()) {
                ++rows;
            }
            return rows == failed;
        }));
    }
    PanelController::setRefreshIntervalForTesting(2000);
    bench::LoadSpan load;
    {
        PanelController panel;
        int refreshes = 0;
        QObject::connect(&panel, &PanelController::storeRowsRead, [&refreshes] { ++refreshes; });
        panel.setHasActivePanel(true);
        // The first read and the rows' views.
        coreShareOver(6);
        load.note();
        refreshes = 0;
        const std::int64_t callsBefore = DatabaseController::callsMade();
        const double open = coreShareOver(seconds);
        const std::int64_t calls = DatabaseController::callsMade() - callsBefore;
        load.note();
        const int listed = panel.model()->rowCount();
        panel.setHasActivePanel(false);
        settle();
        const double closed = coreShareOver(std::max(5, seconds / 2));
        load.note();
        std::printf("  %6d failed jobs (%d rows listed): panel open %.2f %% of a core (goal < 2 "
                    "%%: %s), %d refreshes, %.1f store calls a refresh; closed %.2f %%; a bare "
                    "read of the rows %.1f ms  [%s]\n",
                    failed, listed, open * 100, bench::verdict(open < 0.02), refreshes,
                    refreshes > 0 ? static_cast<double>(calls) / refreshes : 0.0, closed * 100,
                    bench::median(bare), load.text().constData());
    }
    PanelController::setRefreshIntervalForTesting(24 * 3600 * 1000);
    UserDefaults::resetMemoryValuesForTesting();
    resetClientState();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 9;
    const int idleSeconds = argc > 2 ? std::max(5, atoi(argv[2])) : 20;
    PanelController::setAnimationsEnabledForTesting(false);
    // Refreshes here are the benchmark's own; the panel's tick would add its own between them.
    PanelController::setRefreshIntervalForTesting(24 * 3600 * 1000);
    // A third argument "failed" runs only the part over old failed jobs.
    if (argc <= 3 || QByteArray(argv[3]) != "failed") {
        std::printf("open panel's refresh (store read, rows, repaint), median of %d rounds\n",
                    rounds);
        for (const int rows : {100, 400, 1500}) {
            refreshes(rows, rounds);
            std::fflush(stdout);
        }
        std::printf("idle main thread, %d s each\n", idleSeconds);
        idle(idleSeconds);
    }
    std::printf("open panel over old failed jobs, %d s open\n", idleSeconds);
    for (const int failed : {1000, 10000}) {
        openOverFailedJobs(failed, idleSeconds);
        std::fflush(stdout);
    }
    return 0;
}
