#include "client/pipeline/authorisation/LoginController.h"

#include "client/pipeline/JobPipeline.h"
#include "client/pipeline/JobRoad.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/PipelineHost.h"
#include "client/pipeline/authorisation/AuthHandOffs.h"
#include "client/pipeline/authorisation/LoginUtil.h"
#include "client/pipeline/authorisation/OwnerRoads.h"
#include "client/pipeline/authorisation/QuorWS1Auth.h"
#include "client/pipeline/intake/PrinterDeterminationController.h"
#include "client/service/soap/KestWSService.h"
#include "client/service/soap/ServiceEndpointChoice.h"
#include "client/state/AppVersionNumber.h"
#include "client/state/ClientState.h"
#include "client/state/ClientVersion.h"
#include "client/state/JobCancel.h"
#include "client/state/JobOwner.h"
#include "client/state/LoginModal.h"
#include "client/state/SignInSession.h"
#include "client/state/ViewCommand.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DirectoryAccount.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/SoapClient.h"
#include "platform/net/SoapError.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <mutex>

namespace {

const QString kNoInternetText =
    QStringLiteral("Please connect to the Internet to upload your print job");

Guarded<std::function<bool()>>& networkCheckSlot() {
    static Guarded<std::function<bool()>> slot;
    return slot;
}

Guarded<std::function<void(int)>>& sleeperSlot() {
    static Guarded<std::function<void(int)>> slot;
    return slot;
}

// The last sign-in from the login window and the jobs it queued.
struct RunningSignIn {
    QString key;
    std::vector<PipelineExecutor::TicketPtr> tickets;
};

Guarded<RunningSignIn>& runningSignIn() {
    static Guarded<RunningSignIn> held;
    return held;
}

QString plistText(GeneralModel& model, const char* key) {
    return model.plistValue(QString::fromLatin1(key)).toString();
}

// Logs the computer type, school type and directory option an authorisation runs under.
void logSessionTypes(const ScopedTrace& trace) {
    GeneralModel model;
    const QString labUserType = plistText(model, "LabUserType");
    trace.log(QStringLiteral("pcTypeSession - %1").arg(plistText(model, "pcTypeSession")));
    trace.log(QStringLiteral("schoolTypeSession - %1").arg(plistText(model, "schoolTypeSession")));
    trace.log(QStringLiteral("LabUserType - %1").arg(labUserType));
    if (labUserType == QLatin1String("AD")) {
        trace.log(QStringLiteral("AD user is selected"));
    }
}

std::shared_ptr<DatabaseController> newSharedStore() {
    auto store = std::make_shared<DatabaseController>();
    SharedInstances::shared().sharedDatabaseController.set(store);
    return store;
}

void markGuestJobFailed() {
    if (SessionFlags::shared().guestUploadActive.isYes()) {
        CurrentJob::shared().guestJobStatus.set(QStringLiteral("FAILED"));
        NotificationCenter::defaultCenter().post(QStringLiteral("uploadNotify"));
    }
}

std::pair<QString, QString> sharedCredentials() {
    const std::shared_ptr<LoginModal> modal = SharedInstances::shared().sharedLoginModal.get();
    return modal ? std::pair{modal->getUserName(), modal->getPassword()}
                 : std::pair{QString(), QString()};
}

// Lowered before a sign-in's job runs, and by a sign-in that signed nobody in (a good one has
// lowered them already): left up, they would keep every later job of the session from its
// tracking rows.
void lowerSignInMarkers() {
    SessionFlags::shared().statusLogin.set(QString());
    SessionFlags::shared().changeSchool.set(QString());
}

// Whether a job a sign-in queued has nothing to go on for when its turn comes: its sign-in
// was ended, or the job was removed while it waited (the hold's end, a cancel).
bool signInJobEnded() {
    if (OwnerRoads::endJobOfEndedSession()) {
        return true;
    }
    const QString uuid = CurrentJob::shared().currentUuid.get();
    if (DatabaseController().fetchFileDetails(uuid).empty()) {
        Logger::log(
            QStringLiteral("LoginController:: job %1 was removed while it waited").arg(uuid));
        return true;
    }
    return false;
}

} // namespace

LoginController::LoginController() : alive_(std::make_shared<std::atomic<bool>>(true)) {}

LoginController::~LoginController() {
    alive_->store(false);
}

void LoginController::setNetworkCheck(std::function<bool()> check) {
    networkCheckSlot().set(std::move(check));
}

bool LoginController::networkAvailable() {
    if (const auto check = networkCheckSlot().get()) {
        return check();
    }
    // A service on this machine needs no network; anything else needs an interface that is up.
    const QUrl endpoint(ServiceEndpointChoice::serviceUrl(
        ServiceEndpointChoice::getEnvironmentfromLocaxml(), ServiceEndpoints::shared().dr.load()));
    const QHostAddress host(endpoint.host());
    if (endpoint.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        (!host.isNull() && host.isLoopback())) {
        return true;
    }
    return SoapClient::isNetworkAvailable();
}

void LoginController::setSleeper(std::function<void(int)> sleeper) {
    sleeperSlot().set(std::move(sleeper));
}

bool LoginController::waitForBackgroundSignIns(int timeoutMs) {
    return PipelineExecutor::shared().waitUntilIdle(timeoutMs);
}

bool LoginController::isValidEmail(const QString& text) {
    // Top-level domains are 2 to 63 letters (".example", ".academy", ".college"), or an
    // internationalised one in its "xn--" form.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "[A-Z0-9a-z\\._%+-]+@([A-Za-z0-9-]+\\.)+([A-Za-z]{2,63}|xn--[A-Za-z0-9-]{1,59})")));
    return pattern.match(text).hasMatch();
}

QString LoginController::completeUserName(const QString& userName, const QString& domain) {
    // A name that holds "@" already names its domain: adding the school's again would send
    // "ann@north.example@north.example", and the stored name would grow by it on every job.
    if (userName.contains(QLatin1Char('@'))) {
        if (!isValidEmail(userName)) {
            Logger::log(QStringLiteral("LoginController:: %1 is not an e-mail address; it is "
                                       "sent as it stands")
                            .arg(userName));
        }
        return userName;
    }
    // Schools give their domain with or without its "@" ("north.example"): a completed name
    // always holds one, so completing it again leaves it as it is.
    const QString school = domain.trimmed();
    if (school.isEmpty() || school == QLatin1String("@")) {
        return userName;
    }
    return school.startsWith(QLatin1Char('@')) ? userName + school
                                               : userName + QLatin1Char('@') + school;
}

void LoginController::loginFlow() {
    ScopedTrace trace("LoginController", "loginFlow");
    SessionFlags& flags = SessionFlags::shared();
    CurrentJob::shared().stopCurrentPrint.store(0);
    flags.signedOut.store(0);
    const QString userName = UserDefaults::string(QStringLiteral("userName"));
    // The password typed into the login window comes in memory, never through the defaults.
    const std::shared_ptr<LoginModal> typed = SharedInstances::shared().typedLoginModal.update(
        [](std::shared_ptr<LoginModal>& held) { return std::exchange(held, nullptr); });
    const QString password = typed ? typed->getPassword() : QString();
    auto modal = std::make_shared<LoginModal>(userName, password);
    SharedInstances::shared().sharedLoginModal.set(modal);
    auto navigation = PipelineHost::newShared();
    GeneralModel model;
    // Before a school is set up its labels are empty: the message still names the field.
    QString userLabel = plistText(model, "schoolUserLabelSession");
    QString passwordLabel = plistText(model, "schoolPwdLabelSession");
    if (userLabel.trimmed().isEmpty()) {
        userLabel = QStringLiteral("Username");
    }
    if (passwordLabel.trimmed().isEmpty()) {
        passwordLabel = QStringLiteral("Password");
    }
    trace.log(QStringLiteral("Inputs -> userName:%1").arg(userName));

    ViewCommand::post(QStringLiteral("hideWebView"));
    flags.networkAlertCount.store(0);
    ViewCommand::post(QStringLiteral("rememberState"));

    UserDefaults::remove(QStringLiteral("userName"));
    const QString trimmed = userName.trimmed();
    UserDefaults::setValue(QStringLiteral("userName"), trimmed);

    if (trimmed.isEmpty()) {
        Logger::log(QStringLiteral("Username is not valid"));
        UserDefaults::setValue(QStringLiteral("emptyUserName"),
                               QStringLiteral("%1 should not be empty").arg(userLabel));
        UserDefaults::synchronize();
        ViewCommand::post(QStringLiteral("showErrorMsgForEmptyField"));
        return;
    }
    if (password.isEmpty()) {
        Logger::log(QStringLiteral("Invalid password"));
        UserDefaults::setValue(QStringLiteral("emptyPassword"),
                               QStringLiteral("%1 should not be empty").arg(passwordLabel));
        UserDefaults::synchronize();
        AuthHandOffs::call(AuthHandOffs::shared().showErrorMsgForEmptyField,
                           "showErrorMsgForEmptyField");
        ViewCommand::post(QStringLiteral("showErrorMsgForEmptyField"));
        return;
    }
    flags.loginFailureCount.store(0);
    UserDefaults::setValue(QStringLiteral("displaynameSession"), modal->getUserName());
    ViewCommand::post(QStringLiteral("clearErrorMsg"));

    // The sign-in and the jobs it takes run on the pipeline's thread, one job at a time. The
    // same sign-in pressed again while it is queued or running is not queued twice; the key
    // holds a digest of the password, never the password, and is never logged.
    const QString key =
        QStringLiteral("sign-in %1 %2")
            .arg(modal->getUserName(),
                 QString::fromLatin1(
                     QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256)
                         .toHex()));
    const bool running = runningSignIn().update([&key](RunningSignIn& held) {
        if (held.key != key) {
            return false;
        }
        return std::any_of(held.tickets.begin(), held.tickets.end(),
                           [](const PipelineExecutor::TicketPtr& t) { return !t->finished(); });
    });
    if (running) {
        trace.log(QStringLiteral("the same sign-in is still running; not started again"));
    } else {
        // A sign-out between this press and the sign-in's turn ends the sign-in as well.
        const SignInSession::Generation signIn = SignInSession::current();
        PipelineExecutor::TicketPtr ticket =
            PipelineExecutor::shared().submit(key, QStringLiteral("sign-in"), [modal, key, signIn] {
                if (SignInSession::ended(signIn)) {
                    // Signed out before its turn: its credentials are not put back.
                    return;
                }
                SharedInstances::shared().sharedLoginModal.set(modal);
                // The sign-in counts as running until the jobs it queues have run.
                const std::vector<PipelineExecutor::TicketPtr> jobs =
                    LoginController().loadDataWithOperation(signIn);
                runningSignIn().update([&](RunningSignIn& held) {
                    if (held.key == key) {
                        held.tickets.insert(held.tickets.end(), jobs.begin(), jobs.end());
                    }
                });
            });
        runningSignIn().set(RunningSignIn{key, {ticket}});
    }
    flags.loginViewDrawn.store(0);
}

std::vector<PipelineExecutor::TicketPtr>
LoginController::loadDataWithOperation(SignInSession::Generation signIn) {
    ScopedTrace trace("LoginController", "loadDataWithOperation");
    auto store = newSharedStore();
    struct WaitingJob {
        QString uuid;
        QString path;
        // The sign-in's owner of the job, with what the job waited as before.
        JobOwner owner;
    };
    std::vector<WaitingJob> jobs;
    const std::shared_ptr<LoginModal> modal = SharedInstances::shared().sharedLoginModal.get();
    // The sign-in takes the jobs waiting in the place it ends; each is its own from now on,
    // with its credentials and session, whatever the shared values say when its reply comes.
    const JobOwner owner = modal ? OwnerRoads::signIn(modal->getUserName(), signIn) : JobOwner();
    for (const FileDetail& row : store->fetchFileDetailsWithStatusIn(QStringLiteral("N"))) {
        std::optional<JobOwner> waited;
        if (store->takeJob(row.uuid, owner, &waited)) {
            jobs.push_back({row.uuid, row.file_path, owner.tookFrom(waited)});
        }
    }
    if (jobs.empty()) {
        // A sign-in without a job is work of its own on the pipeline's thread, which starts it
        // with no job in flight; its marker is raised there, in its turn, so no job that runs
        // meanwhile takes it for its own.
        auto work = [signIn, modal] {
            SignInSession::setForWorkInFlight(signIn);
            if (SignInSession::ended(signIn)) {
                return;
            }
            const QString userName = modal ? modal->getUserName() : QString();
            const QString password = modal ? modal->getPassword() : QString();
            SessionFlags::shared().statusLogin.setYes();
            LoginController().ws1Auth(userName, password);
            lowerSignInMarkers();
        };
        PipelineExecutor& executor = PipelineExecutor::shared();
        if (executor.isCurrentThread()) {
            work();
        } else {
            static std::atomic<quint64> calls{0};
            executor
                .submit(QStringLiteral("sign-in without a job %1").arg(++calls),
                        QStringLiteral("sign-in"), work)
                ->wait();
        }
        return {};
    }
    // Each job waits its turn on the pipeline's thread; it signs in with this sign-in's
    // credentials whatever ran in between, unless the sign-in was ended meanwhile.
    std::vector<PipelineExecutor::TicketPtr> tickets;
    for (const WaitingJob& job : jobs) {
        tickets.push_back(PipelineExecutor::shared().submitJob(
            job.uuid, job.path, QStringLiteral("sign-in"),
            [modal, owner = job.owner, uuid = job.uuid] {
                // A job after the sign-in's first good reply is the account's by now.
                JobOwner own = owner;
                if (const std::optional<JobOwner> stored = DatabaseController().fetchJobOwner(uuid);
                    stored && stored->kind() == JobOwner::Kind::Account) {
                    own = stored->inSession(owner.generation());
                }
                JobOwner::setForWorkInFlight(own);
                if (signInJobEnded()) {
                    return;
                }
                SharedInstances::shared().sharedLoginModal.set(modal);
                lowerSignInMarkers();
                LoginController().initProcess();
            }));
    }
    PipelineExecutor::waitForAll(tickets);
    return tickets;
}

void LoginController::initProcess(const QString&) {
    ScopedTrace trace("LoginController", "initProcess");
    CurrentJob::shared().showProcessingOnce.store(1);
    PipelineHost::newShared();
    PrinterDeterminationController::sharedInstanceBackground().determinePrinter(
        CurrentJob::shared().currentFilePath.get());
    const auto [userName, password] = sharedCredentials();
    ws1Auth(userName, password);
}

void LoginController::ws1Auth(const QString& userName, const QString& password) {
    PipelineExecutor& executor = PipelineExecutor::shared();
    if (!executor.isCurrentThread()) {
        // A road that did not queue its work: it takes its turn on the pipeline's thread with
        // the job it set in flight itself, and waits for it, serving its own events.
        static std::atomic<quint64> calls{0};
        const CurrentJob& held = CurrentJob::shared();
        executor
            .submit(QStringLiteral("authorisation %1").arg(++calls),
                    QStringLiteral("authorisation"),
                    [this, userName, password, uuid = held.currentUuid.get(),
                     path = held.currentFilePath.get(), fileId = AuthReply::shared().fileId.load(),
                     owner = JobOwner::forWorkInFlight()] {
                        CurrentJob::shared().currentUuid.set(uuid);
                        CurrentJob::shared().currentFilePath.set(path);
                        AuthReply::shared().fileId.store(fileId);
                        JobOwner::setForWorkInFlight(owner);
                        ws1Auth(userName, password);
                    })
            ->wait();
        return;
    }
    ScopedTrace trace("LoginController", "ws1Auth");
    logSessionTypes(trace);
    CurrentJob& job = CurrentJob::shared();
    if (job.stopCurrentPrint.load() == 1 && JobCancel::isForJobInFlight()) {
        job.stopCurrentPrint.store(0);
        Logger::log(QStringLiteral("stopCurrentPrint %1").arg(job.stopCurrentPrint.load()));
        return;
    }
    accepted_ = false;
    if (getAuthDetails(userName, password) && accepted_) {
        Logger::log(QStringLiteral("Authentication success for %1").arg(userName));
    }
}

bool LoginController::getAuthDetails(const QString& userName, const QString& password) {
    ScopedTrace trace("LoginController", "getAuthDetails");
    auto store = newSharedStore();
    auto navigation = PipelineHost::newShared();
    SessionFlags& flags = SessionFlags::shared();
    const QString uuid = CurrentJob::shared().currentUuid.get();

    // Blanks around the typed name are dropped before the domain is added, not after: "bob "
    // would otherwise become "bob @school.edu".
    const QString given = userName.trimmed();
    GeneralModel model;
    // A name completed at its sign-in holds "@" and goes as it stands; only a bare name typed
    // for this sign-in is completed.
    QString completed = completeUserName(given, plistText(model, "schoolDomainSession"));
    if (!networkAvailable()) {
        navigation->showNotification(QStringLiteral("Connection Problem"), kNoInternetText);
        Logger::log(QStringLiteral("No internet connection"));
        store->updateConnectionAvailability(uuid, QStringLiteral("NO"));
        NotificationCenter::defaultCenter().post(QStringLiteral("updateMenuIcon"));
    }
    completed = completed.trimmed();
    JobPipeline::track(*store, QStringLiteral("PROCESSING"), QStringLiteral("USER_REQUEST_VALID"),
                       QStringLiteral("40"));

    BundleConfig& config = BundleConfig::shared();
    if (config.maxTriesForUploading.get().toInt() == 0) {
        config.maxTriesForUploading.set(QStringLiteral("1"));
    }
    const int tries = config.maxTriesForUploading.get().toInt();
    failedTries_.reset();
    for (int attempt = 1; attempt <= tries; ++attempt) {
        if (attempt >= 2) {
            delayRetry();
        }
        if (SignInSession::workInFlightEnded()) {
            // Signed out between two tries: the work is not tried for nobody.
            break;
        }
        // Read after every wait (the pause between tries, the store): a job the student
        // cancelled meanwhile is not authorised. Nothing recorded goes before this request (its
        // id is recorded from its reply), so its stamps wait for the road's next commit point.
        if (!uuid.isEmpty() && JobRoad::cancelled()) {
            JobRoad::abandonCancelled();
            return false;
        }
        try {
            JobPipeline::track(*store, QStringLiteral("PROCESSING"),
                               QStringLiteral("WS_ACCESS_SUCCESS"), QStringLiteral("40"));
            if (attempt == tries) {
                ServiceEndpoints::shared().dr.store(true);
            }
            generateFileinfo(completed, password, ServiceEndpoints::shared().dr);
            return true;
        } catch (const std::exception& error) {
            const QString reason = QString::fromUtf8(error.what());
            failedTries_ =
                failedTries_ ? JobFailure::decisive(*failedTries_, lastAnswer_) : lastAnswer_;
            JobPipeline::track(*store, QStringLiteral("FAILED"), QStringLiteral("WS_ACCESS_FAILED"),
                               QStringLiteral("40"));
            if (attempt >= tries - 1) {
                navigation->sendReportToGoogleExceptionType(QStringLiteral("EXC01-%1").arg(reason),
                                                            QStringLiteral("0"),
                                                            QStringLiteral("Login Action"));
                reportError(reason);
            }
            trace.log(
                QStringLiteral("try %1 of %2 failed: %3").arg(attempt).arg(tries).arg(reason));
        }
    }

    if (OwnerRoads::endJobOfEndedSession()) {
        // Its session ended meanwhile: nobody is told, nothing of the session changes.
        return false;
    }
    const bool online = networkAvailable();
    if (flags.networkAlertCount.load() == 0) {
        AuthHandOffs::call(AuthHandOffs::shared().hideProgressbarAtLogin, "hideProgressbarAtLogin");
        if (!online) {
            store->updateConnectionAvailability(uuid, QStringLiteral("NO"));
            NotificationCenter::defaultCenter().post(QStringLiteral("updateMenuIcon"));
            JobPipeline::track(*store, QStringLiteral("FAILED"),
                               QStringLiteral("USER_ISAUTHEN_INVALID"), QStringLiteral("40"));
            Logger::log(QStringLiteral("No internet connection"));
            Alerts::post(Alert::acknowledgement(kNoInternetText));
        }
    }
    // A service that answered with an error status (a 503 while it is down for maintenance)
    // was reached: it is not said to have been silent.
    const bool answered = lastHttpStatus_ != 0;
    AuthHandOffs::call(
        AuthHandOffs::shared().showSignInProblem, "showSignInProblem",
        !online    ? QStringLiteral("This computer is not connected to the Internet. Connect it, "
                                       "then sign in again.")
        : answered ? QStringLiteral("The print service is not available just now. Please try "
                                    "again in a few minutes.")
                   : QStringLiteral("The print service did not answer. Please try again in a "
                                    "few minutes."));
    const JobFailure::Answer answer = failedTries_.value_or(
        answered ? JobFailure::Answer::OtherHttp : JobFailure::Answer::NoAnswer);
    if (online && !JobFailure::tell(JobFailure::Request::GenerateId, answer)) {
        // A sign-in's: the tries' failures are otherwise only in the log and the job list; say
        // so now.
        navigation->showNotification(
            QStringLiteral("Login Failed"),
            answered ? QStringLiteral("The print service is not available just now. Please try "
                                      "again in a few minutes, or contact our support if it "
                                      "continues.")
                     : QStringLiteral("The print service could not be reached. Please try "
                                      "again, or contact our support if it continues to fail."));
    }
    markGuestJobFailed();
    OwnerRoads::giveBackJobOfFailedSignIn();
    flags.networkAlertCount.fetch_add(1);
    return false;
}

bool LoginController::generateFileinfo(const QString& userName, const QString& password,
                                       const std::atomic<bool>& dr) {
    ScopedTrace trace("LoginController", "generateFileinfo");
    // The password is never logged.
    trace.log(QStringLiteral("Inputs -> userName:%1, dr:%2").arg(userName).arg(dr.load()));
    const QString serverUrl = ServiceEndpointChoice::getMainServerUrl(dr.load());
    Logger::log(
        QStringLiteral("LoginController:: generateFileinfo:Server URL -> %1").arg(serverUrl));
    ServiceEndpoints& endpoints = ServiceEndpoints::shared();
    endpoints.replyReceived.store(false);

    KestWSService service;
    service.setLogging(true);
    // The reply is this authorisation's: it signs in with these, never with whatever the shared
    // login modal holds when it arrives.
    authUserName_ = userName;
    authPassword_ = password;

    GeneralModel model;
    const QString locationID = plistText(model, "schoolCodeSession");
    BundleConfig::shared().LocationID.set(locationID);
    Logger::log(QStringLiteral("Location id : %1").arg(locationID));
    const bool isLab = plistText(model, "pcTypeSession") == QLatin1String("LABUSER");
    const QString version =
        ClientVersion::shortVersionString() + QLatin1Char('.') + ClientVersion::bundleVersion();

    lastFailed_ = false;
    lastError_.clear();
    lastHttpStatus_ = 0;
    lastAnswer_ = JobFailure::Answer::TimeOut;
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    const std::shared_ptr<SoapRequest> request = service.generateID(
        [this, alive](const SoapReply& reply) {
            if (alive->load()) {
                generateIDHandler(reply);
            }
        },
        userName, password, version, locationID, QStringLiteral("DEFAULT"), isLab,
        QStringLiteral("MAC"), QStringLiteral("LETTER"), QString(QLatin1String("")));

    if (!endpoints.replyReceived.load()) {
        const bool answered =
            request->waitForReply([&endpoints] { return endpoints.replyReceived.load(); });
        if (!answered && !endpoints.replyReceived.load()) {
            throw ServiceCallFailure("no reply from the service within the time-out");
        }
    }
    if (lastFailed_) {
        throw ServiceCallFailure(lastError_.toStdString());
    }
    return true;
}

void LoginController::generateIDHandler(const SoapReply& reply) {
    ScopedTrace trace("LoginController", "generateIDHandler");
    ServiceEndpoints& endpoints = ServiceEndpoints::shared();
    if (reply.isError() && reply.error().code == SoapError::Code::NotXml) {
        // The service answered, with something else than its reply: a failure of the service,
        // as a reply that cannot be read is, not a service out of reach to try again.
        const QString reason = reply.error().description();
        endpoints.replyReceived.store(true);
        Logger::log(QStringLiteral("generateIDHandler: not XML - %1").arg(reason));
        serviceFailure(reason,
                       QStringLiteral("The print service sent a reply that could not be "
                                      "read. Please try again, or contact our support "
                                      "if it continues to fail."),
                       JobFailure::Answer::NotXml);
        return;
    }
    if (reply.isError()) {
        // The wait ends for an error as for a reply; the try then counts as failed.
        const QString reason = reply.error().description();
        Logger::log(QStringLiteral("generateIDHandler: Error - %1").arg(reason));
        lastFailed_ = true;
        lastError_ = reason;
        lastHttpStatus_ =
            reply.error().code == SoapError::Code::HttpStatus ? reply.error().httpStatus : 0;
        lastAnswer_ = JobFailure::ofReply(reply);
        endpoints.replyReceived.store(true);
        return;
    }
    if (reply.isFault()) {
        const QString reason = reply.fault().description();
        endpoints.replyReceived.store(true);
        Logger::log(QStringLiteral("generateIDHandler: soapFault - %1").arg(reason));
        serviceFailure(reason,
                       QStringLiteral("The print service reported an error. Please try "
                                      "again, or contact our support if it continues "
                                      "to fail."),
                       JobFailure::Answer::SoapFault);
        return;
    }

    endpoints.replyReceived.store(true);
    auto ws1 = std::make_shared<QuorWS1Auth>();
    const bool readable = ws1->parsevalues(reply.text());
    if (SignInSession::workInFlightEnded()) {
        // Its session ended while the service answered: the reply changes nothing shared (no
        // session stored, no time-out, no window, no alert). An id issued for it is given up
        // and the job goes by its owner's rule.
        if (readable && !CurrentJob::shared().currentUuid.get().isEmpty() &&
            AuthReply::shared().valid.get() != QLatin1String("false") &&
            AuthReply::shared().fileId.load() > 0) {
            JobRoad::record(JobRoad::Step::IdIssued);
            JobRoad::abandon(QStringLiteral("its sign-in ended before the reply"));
        }
        OwnerRoads::endJobOfEndedSession();
        return;
    }
    CurrentJob::shared().cancelUpload.setNo();
    auto store = newSharedStore();
    PipelineHost::newShared();
    ViewCommand::post(QStringLiteral("displayWebViewContent"));
    SharedInstances::shared().sharedWS1Auth.set(ws1);

    SessionFlags& flags = SessionFlags::shared();
    statusLogin.set(flags.statusLogin.get());
    changeSchool.set(flags.changeSchool.get());
    const bool bothPresent = !statusLogin.get().isNull() && !changeSchool.get().isNull();
    JobPipeline::track(*store, QStringLiteral("PROCESSING"),
                       bothPresent ? QStringLiteral("WS1_AUTH_REQ_SUCESS")
                                   : QStringLiteral("WS1_AUTH_REQ_FAILED"),
                       QStringLiteral("50"));

    // A reply that cannot be read, or that says nothing about the user, is a failure of the
    // service: the user is neither signed in nor refused on it.
    if (!readable) {
        serviceFailure(QStringLiteral("the generateID reply is not readable"),
                       QStringLiteral("The print service sent a reply that could not be read. "
                                      "Please try again, or contact our support if it "
                                      "continues to fail."),
                       JobFailure::Answer::NotXml);
        return;
    }
    if (!ws1->hadValidElement()) {
        serviceFailure(
            QStringLiteral("the generateID reply does not say whether the user is valid"),
            QStringLiteral("The print service sent a reply that could not be read. "
                           "Please try again, or contact our support if it "
                           "continues to fail."),
            JobFailure::Answer::NoValidity);
        return;
    }

    auto util = std::make_shared<LoginUtil>();
    SharedInstances::shared().sharedLoginUtil.set(util);
    if (AuthReply::shared().valid.get() == QLatin1String("false")) {
        util->loginFailure(authUserName_);
    } else {
        // From here on the id is the job's: recorded before anything else can happen to it, so
        // a client stopped meanwhile finds it at its next start (and reports it if unused).
        JobRoad::record(JobRoad::Step::IdIssued);
        accepted_ = true;
        util->loginSuccess(authUserName_, authPassword_);
    }
}

void LoginController::serviceFailure(const QString& reason, const QString& notificationText,
                                     JobFailure::Answer answer) {
    ScopedTrace trace("LoginController", "serviceFailure");
    if (OwnerRoads::endJobOfEndedSession()) {
        trace.log(QStringLiteral("the session of the work ended: %1").arg(reason));
        return;
    }
    auto navigation = PipelineHost::newShared();
    // A fault after tries the client gets over by trying later is not final on its own.
    const JobFailure::Answer decided =
        failedTries_ ? JobFailure::decisive(*failedTries_, answer) : answer;
    if (!JobFailure::tell(JobFailure::Request::GenerateId, decided, reason)) {
        navigation->showNotification(QStringLiteral("Login Failed"), notificationText);
    }
    AuthHandOffs::call(AuthHandOffs::shared().showSignInProblem, "showSignInProblem",
                       QStringLiteral("The print service reported a problem. Please try again "
                                      "in a few minutes, or contact our support."));
    ViewCommand::post(QStringLiteral("prefEnable"));
    navigation->sendReportToGoogleExceptionType(QStringLiteral("EXC01-%1").arg(reason),
                                                QStringLiteral("0"),
                                                QStringLiteral("Login Action"));
    reportError(reason);
    DatabaseController store;
    JobPipeline::track(store, QStringLiteral("FAILED"), QStringLiteral("WS1_AUTH_RES_FAILED"),
                       QStringLiteral("50"));
    markGuestJobFailed();
    OwnerRoads::giveBackJobOfFailedSignIn();
}

void LoginController::delayRetry() {
    ScopedTrace trace("LoginController", "delayRetry");
    BundleConfig& config = BundleConfig::shared();
    if (config.timeDelayForRetriesInSec.get().isNull()) {
        config.timeDelayForRetriesInSec.set(QStringLiteral("1"));
    }
    const int seconds = config.timeDelayForRetriesInSec.get().toInt();
    if (const auto sleeper = sleeperSlot().get()) {
        sleeper(seconds);
    } else if (seconds > 0) {
        Clock::sleepFor(seconds * 1000);
    }
}

void LoginController::reportError(const QString& reason) {
    ScopedTrace trace("LoginController", "reportError");
    KestWSService service;
    service.setLogging(true);
    const auto fileId = static_cast<qint32>(static_cast<quint32>(
        static_cast<quint64>(AuthReply::shared().fileId.load()) & 0xffffffffU));
    const QString message =
        QStringLiteral("Program Version %1: Error %2")
            .arg(AppVersionNumber::sharedInstanceWelcome().getVersionNumber(), reason);
    // Not waited for: the reply arrives while this thread serves its events later on.
    service.reportError(&LoginController::reportErrorHandler, fileId, message,
                        QString(QLatin1String("")), QString(QLatin1String("")));
}

void LoginController::reportErrorHandler(const SoapReply& reply) {
    Logger::log(QStringLiteral("reportError returned the value: %1")
                    .arg(reply.isText() ? reply.text() : reply.description()));
}

void LoginController::loginForAD() {
    PipelineExecutor& executor = PipelineExecutor::shared();
    if (!executor.isCurrentThread()) {
        // Its session flags tell the reply that no job is in hand: they are set in its turn,
        // never while a job runs.
        executor
            .submit(QStringLiteral("directory sign-in"), QStringLiteral("directory sign-in"),
                    [this, signIn = SignInSession::current()] {
                        SignInSession::setForWorkInFlight(signIn);
                        loginForAD();
                    })
            ->wait();
        return;
    }
    ScopedTrace trace("LoginController", "loginForAD");
    if (SignInSession::workInFlightEnded()) {
        return;
    }
    SessionFlags::shared().changeSchool.setYes();
    SessionFlags::shared().statusLogin.setYes();
    const QString loginName = DirectoryAccount::currentLoginName();
    GeneralModel model;
    const QString userName = completeUserName(loginName, plistText(model, "schoolDomainSession"));
    const DirectoryAccount::Lookup lookup = DirectoryAccount::sidForUser(loginName);
    if (!lookup.error.isEmpty()) {
        // The service refuses the empty identifier, and the refusal reaches the user.
        trace.log(QStringLiteral("no account identifier: %1").arg(lookup.error));
    }
    const QString password = QStringLiteral("OBJSID^%1^OBJSID").arg(lookup.sid);
    UserDefaults::setValue(QStringLiteral("displaynameSession"), userName);
    ws1Auth(userName, password);
    lowerSignInMarkers();
}
