#include "client/app/SettingsHealth.h"
#include "client/app/UncaughtExceptionHandler.h"
#include "client/app/ViewNavigation.h"
#include "client/pipeline/JobStartRule.h"
#include "client/pipeline/authorisation/OwnerRoads.h"
#include "client/shell/panel/MenubarController.h"
#include "client/shell/panel/WindowStoreReads.h"
#include "client/state/AppVersionNumber.h"
#include "client/state/ClientState.h"
#include "client/state/ClientVersion.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/LoginItem.h"
#include "platform/appkit/SingleInstance.h"
#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <vector>

namespace {

const QString kPrefix = QStringLiteral("ViewNavigation:: applicationDidFinishLaunching");

void log(const QString& message) {
    Logger::log(message);
}

QString described(const QVariant& value) {
    return value.isValid() ? value.toString() : QStringLiteral("(null)");
}

QString described(const QStringList& items) {
    QStringList quoted;
    for (const QString& item : items) {
        quoted.append(QStringLiteral("    \"%1\"").arg(item));
    }
    return QStringLiteral("(\n%1\n)").arg(quoted.join(QStringLiteral(",\n")));
}

// A stored text that is there and empty; a missing one does not count as empty.
bool isEmptyText(const QVariant& value) {
    return value.isValid() && value.toString().isEmpty();
}

bool userDefaultPresent(const QString& key) {
    return UserDefaults::value(key).isValid();
}

bool fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

// Appends the job in flight (its spool path and uuid, when set) to two stored hand-over lists
// and writes the user defaults out at once.
void appendHandOver(const QString& pathsKey, const QString& uuidsKey) {
    QStringList paths = UserDefaults::value(pathsKey).toStringList();
    QStringList uuids = UserDefaults::value(uuidsKey).toStringList();
    const QString path = CurrentJob::shared().currentFilePath.get();
    const QString uuid = CurrentJob::shared().currentUuid.get();
    if (!path.isNull()) {
        paths.append(path);
    }
    if (!uuid.isNull()) {
        uuids.append(uuid);
    }
    UserDefaults::setValue(pathsKey, paths);
    UserDefaults::setValue(uuidsKey, uuids);
    UserDefaults::synchronize();
}

// On the windows' store thread: a store another process holds must not hold up the window.
void launchCleanUps() {
    const QString storeFile = DatabaseController().storeFile();
    WindowStoreReads::submit(nullptr, [storeFile] {
        DatabaseController store(storeFile);
        store.deleteLaterFileDetail();
        store.deleteLaterFileTracking();
        store.deleteLaterUserDetail();
        store.deleteOwnersWithoutJob();
        return std::function<void()>();
    });
}

// How long the start waits before it reads the unfinished jobs again after another process
// held the job store: doubled at each refusal up to the limit, so a store that stays unreadable
// does not wake the client and fill its log.
constexpr std::chrono::seconds kStartRuleAgain{15};
constexpr std::chrono::seconds kStartRuleAgainLimit{900};

// Every unfinished job of an earlier run goes by the start's one table (JobStartRule): the
// ones it resumes are queued on the pipeline's thread, whoever is signed in. On the windows'
// store thread: a store another process holds must not hold up the start. Until it has run no
// road takes a job it changes (a sign-in's job is taken, "Y", and nobody's to adopt). A store
// it cannot read is read again shortly, with who is signed in then: left to the next start,
// a job an earlier run left under way would stay so, unsent, for as long as this run lasts.
void applyStartRule(QObject* context, bool labComputer, const QString& signedInSession,
                    std::chrono::seconds pause = kStartRuleAgain) {
    const SignInSession::Generation session = SignInSession::current();
    const QString storeFile = DatabaseController().storeFile();
    // The answer runs on the main thread while `context` lives.
    WindowStoreReads::submit(context, [context, storeFile, labComputer, signedInSession, session,
                                       pause] {
        const std::optional<std::vector<JobStartRule::Resumed>> resumed =
            JobStartRule::apply(storeFile, labComputer, signedInSession);
        if (!resumed) {
            return std::function<void()>([context, labComputer, pause] {
                ClockTimer::singleShot(pause, context, [context, labComputer, pause] {
                    applyStartRule(context, labComputer, SignInSession::signedInToken(),
                                   std::min(pause * 2, kStartRuleAgainLimit));
                });
            });
        }
        for (const JobStartRule::Resumed& job : *resumed) {
            PipelineExecutor::shared().submitJob(
                job.uuid, job.path, QStringLiteral("start's resume"),
                [uuid = job.uuid, session] { ViewNavigation::retryUnuploadedJob(uuid, session); });
        }
        return std::function<void()>();
    });
}

} // namespace

void ViewNavigation::waitForLaunchJob() {
    // The job may be handing work to the main thread; the wait keeps serving it.
    if (const PipelineExecutor::TicketPtr ticket = launchJobTicket_.get()) {
        ticket->wait();
    }
    launchJobTicket_.set(nullptr);
}

void ViewNavigation::applicationDidFinishLaunching() {
    log(kPrefix + QStringLiteral(": starts"));
    SessionFlags& flags = SessionFlags::shared();

    // 1. The window's release-code tip and close button.
    if (QWidget* window = wizardWindow()) {
        if (QWidget* releaseCode =
                window->findChild<QWidget*>(QStringLiteral("releaseCodeValue"))) {
            releaseCode->setToolTip(
                QStringLiteral("Log in at the print station to release all of your jobs at once"));
        }
        if (auto* close = window->findChild<QAbstractButton*>(QStringLiteral("closeButton"))) {
            disconnect(close, &QAbstractButton::clicked, this, nullptr);
            connect(close, &QAbstractButton::clicked, this, [this] { closeThisWindow(); });
        }
    }

    // 2. Version.
    const QString shortVersion = ClientVersion::shortVersionString();
    const QString build = ClientVersion::bundleVersion();
    const QString versionText = shortVersion + QLatin1Char('.') + build;
    AppVersionNumber::sharedInstanceWelcome().setVersionNumber(versionText);
    log(kPrefix + QStringLiteral(" : VersionNo - %1").arg(versionText));
    log(kPrefix + QStringLiteral(" : build - %1").arg(build));
    log(kPrefix + QStringLiteral(" : version - %1").arg(shortVersion));

    // 3. Store, notifications, uncaught exceptions.
    flags.schoolListDrawn = 0;
    DatabaseController store;
    installUncaughtExceptionHandler();
    log(kPrefix + QStringLiteral(" : Stack Trace - %1").arg(currentCallStack()));

    // 4. What is stored.
    const bool jobFilePresent = fileExists(CurrentJob::shared().currentFilePath.get());
    GeneralModel model;
    const QVariant schoolCode = model.plistValue(QStringLiteral("schoolCodeSession"));
    const QVariant pcType = model.plistValue(QStringLiteral("pcTypeSession"));
    log(kPrefix + QStringLiteral(" : pcTypeValue - %1").arg(described(pcType)));
    log(kPrefix + QStringLiteral(" : schoolCodeSession - %1").arg(described(schoolCode)));
    const bool signedIn = userDefaultPresent(QStringLiteral("usernameSession")) &&
                          userDefaultPresent(QStringLiteral("passwordSession"));
    // Reading what is stored has set a damaged settings file aside; say so, and say when
    // nothing can be stored at all.
    SettingsHealth::reportAtStart();

    // 5. One running client.
    if (singleInstance().runningInstances() == 1) {
        log(kPrefix + QStringLiteral(" : Start print job application found"));
        flags.syncOnFirstUpload.setYes();
        startPollThread();
        bool helperRunning = false;
        for (const QString& application : LoginItem::runningApplications()) {
            log(kPrefix + QStringLiteral(" : App is running"));
            if (application == QLatin1String(LoginItem::kHelperIdentifier)) {
                log(kPrefix + QStringLiteral(" : Helper app is running"));
                helperRunning = true;
            }
        }
        if (helperRunning) {
            log(kPrefix + QStringLiteral(" : Helper app is terminated"));
            LoginItem::postTerminateHelper();
        }
        if (!isEmptyText(schoolCode) && !isEmptyText(pcType)) {
            try {
                makeMenubarController();
            } catch (const std::exception& error) {
                log(kPrefix +
                    QStringLiteral(" : Exception - %1").arg(QString::fromUtf8(error.what())));
            }
        }
    } else {
        flags.syncAfterLaunchJob.setNo();
        flags.syncOnFirstUpload.setNo();
        if (!jobFilePresent) {
            exitProcess(0);
            return;
        }
    }

    // 6. The window exists from here on for later use.
    if (QWidget* window = wizardWindow()) {
        window->show();
        window->close();
    }
    const QString labUserType = model.plistValue(QStringLiteral("LabUserType")).toString();

    // 7. Resume the signed-in user, or sign out.
    bool resume = false;
    if (signedIn && !isEmptyText(schoolCode) && !isEmptyText(pcType)) {
        if (labUserType == QLatin1String("AD")) {
            log(kPrefix + QStringLiteral(": typeAD - %1").arg(labUserType));
            resume = true;
        } else if (pcType.toString() != QLatin1String("LABUSER")) {
            log(kPrefix + QStringLiteral(": Username, Password, SchoolCodeSession, PcTypeValue not "
                                         "empty and also PcTypeValue is not LABUSER"));
            resume = true;
        }
    }

    const bool lab = pcType.toString() == QLatin1String("LABUSER");
    if (resume) {
        // 8. Resume.
        if (singleInstance().runningInstances() == 1) {
            applyStartRule(this, lab, SignInSession::signedInToken());
        }
        closeWizardWindow();
        flags.networkAlertCount = 0;
        if (singleInstance().runningInstances() > 1) {
            log(kPrefix + QStringLiteral(": runningApplicationsWithBundleIdentifier count > 1"));
            appendHandOver(QStringLiteral("tableViewDataTextSession"),
                           QStringLiteral("uniqueIdDataSession"));
            launchCleanUps();
            exitProcess(0);
            return;
        }
        log(kPrefix + QStringLiteral(": runningApplicationsWithBundleIdentifier count not > 1"));
        if (jobFilePresent) {
            log(kPrefix + QStringLiteral(": runningApplicationsWithBundleIdentifier count not > 1 "
                                         "file present"));
            flags.syncAfterLaunchJob.setYes();
            const QVariant userId = UserDefaults::value(QStringLiteral("userIdSession"));
            if (userId.isValid()) {
                store.updateUUIDUserId(userId.toString(), CurrentJob::shared().currentUuid.get());
            }
            CurrentJob& job = CurrentJob::shared();
            const JobOwner owner = OwnerRoads::signedInAccount();
            if (!job.currentUuid.get().isEmpty()) {
                store.takeJob(job.currentUuid.get(), owner);
            }
            launchJobTicket_.set(PipelineExecutor::shared().submitJob(
                job.currentUuid.get(), job.currentFilePath.get(), QStringLiteral("launch job"),
                [this, owner] {
                    JobOwner::setForWorkInFlight(owner);
                    startOperation();
                }));
            togglePanel();
        } else {
            log(kPrefix + QStringLiteral(": runningApplicationsWithBundleIdentifier count not > 1 "
                                         "file not present"));
            syncing();
            togglePanel();
        }
    } else {
        // 9. Sign out.
        log(kPrefix + QStringLiteral(": Else case"));
        SignInSession::end();
        if (jobFilePresent) {
            log(kPrefix + QStringLiteral(": file present"));
            appendHandOver(QStringLiteral("tableViewDataText"), QStringLiteral("uniqueIdData"));
            log(QStringLiteral("mItems : %1")
                    .arg(described(
                        UserDefaults::value(QStringLiteral("tableViewDataText")).toStringList())));
            log(QStringLiteral("uniqueItem : %1")
                    .arg(described(
                        UserDefaults::value(QStringLiteral("uniqueIdData")).toStringList())));
        }
        if (singleInstance().runningInstances() == 1) {
            log(kPrefix + QStringLiteral(": app running"));
            // Nobody is signed in now.
            applyStartRule(this, lab, QString());
            if (!jobFilePresent) {
                log(kPrefix + QStringLiteral(": file not present"));
                flags.changeSchool.setYes();
            } else {
                log(kPrefix + QStringLiteral(": file present"));
            }
            bringWindowForward();
        } else {
            log(kPrefix + QStringLiteral(": app not running"));
            launchCleanUps();
            exitProcess(0);
            return;
        }
    }
    log(kPrefix + QStringLiteral(": ends"));
}
