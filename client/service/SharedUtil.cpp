/*
 * Implements the REST client behind one shared instance. Each call builds a request, queues it on
 * the serial queue and returns, and the queue's callback posts a notification carrying either the
 * parsed JSON or a failure description. Every callback captures generation_ when it is queued and
 * does nothing if resetForTesting or shutdown has raised it since. The client-credentials exchange
 * of checkAuthTokenInit is guarded by tokenInitRunning_ and retries itself with doubling delays;
 * the other token calls fall back into it.
 */
#include "client/service/SharedUtil.h"

#include "client/service/ResponseHandler.h"
#include "client/service/RestSettings.h"
#include "client/service/StoredPassword.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QJsonObject>
#include <QNetworkInterface>

#include <algorithm>

namespace {
constexpr const char* kClass = "SharedUtil";

const QString kAuthUser = QStringLiteral("auth_user");
const QString kListUser = QStringLiteral("list_user");
const QString kAuthFailed = QStringLiteral("auth_failed");
const QString kTokenInit = QStringLiteral("check_auth_token_init");
const QString kTokenInitFailed = QStringLiteral("check_auth_token_init_failed");
const QString kTokenForgot = QStringLiteral("check_auth_token_forgot");

// The JSON, when given, is stored in userInfo under kObjectKey, replacing any entry already there,
// so observers read it back with SharedUtil::objectOf.
void post(const QString& name, const std::optional<QJsonDocument>& object = std::nullopt,
          QVariantMap userInfo = {}) {
    if (object) {
        userInfo.insert(QString::fromLatin1(SharedUtil::kObjectKey), QVariant::fromValue(*object));
    }
    NotificationCenter::defaultCenter().post(name, userInfo);
}

// The JSON of a 200 answer; none for any other status, no answer or a body that is no JSON.
std::optional<QJsonDocument> parsedAnswer(const SerialRequestQueue::Answer& answer) {
    // Any status other than 200 yields no JSON here; failureOf later classifies the same answer.
    if (!SharedUtil::handleErrorCode(answer.status)) {
        return std::nullopt;
    }
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
    // Both a parse error and a null document count as no JSON, so a 200 answer with a malformed
    // body goes down the failure path.
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        return std::nullopt;
    }
    return document;
}

// A token answer's dictionary, when it holds a usable "access_token".
std::optional<QVariantMap> tokenOf(const QByteArray& body) {
    // A missing access_token, or one of another JSON type such as a number, fails the type check,
    // so only text that RestSettings::usableToken accepts gets through.
    QVariantMap token = ResponseHandler::instance().parseToken(body);
    const QVariant accessToken = token.value(QStringLiteral("access_token"));
    // It goes into the next requests' headers as it came.
    if (accessToken.typeId() != QMetaType::QString ||
        !RestSettings::usableToken(accessToken.toString())) {
        return std::nullopt;
    }
    return token;
}

QString describe(const SerialRequestQueue::Answer& answer) {
    // For example, status 200 after two sends gives "status 200, sent 2 times". A single send adds
    // nothing, and an unanswered request shows its error text in place of a status.
    const QString sends =
        answer.sends > 1 ? QStringLiteral(", sent %1 times").arg(answer.sends) : QString();
    return answer.answered() ? QStringLiteral("status %1%2").arg(answer.status).arg(sends)
                             : QStringLiteral("no answer (%1)%2").arg(answer.error, sends);
}

QByteArray formField(const char* name, const QString& value) {
    // Only the value is percent-encoded, so a password "a&b" becomes "password=a%26b" and cannot
    // split the form into extra fields; the name goes in as given.
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

// Registered as a Qt post routine by instance(), so it runs while the application object is being
// destroyed.
void stopQueue() {
    // Network objects must be gone before the application object.
    SharedUtil::instance().shutdown();
}
} // namespace

SharedUtil& SharedUtil::instance() {
    // Created on first use and never deleted. The post routine is registered only when an
    // application object already exists, so an instance made before one gets no automatic
    // shutdown.
    static SharedUtil* util = [] {
        auto* made = new SharedUtil(); // lives for the whole process
        if (QCoreApplication::instance() != nullptr) {
            qAddPostRoutine(stopQueue);
        }
        return made;
    }();
    return *util;
}

SharedUtil::SharedUtil() : queue_(QStringLiteral("rest")) {
    ScopedTrace trace(kClass, "instance");
    // The property list is read once here; later edits to the file take effect only after
    // resetForTesting.
    webserviceURLs_ = readWebserviceURLs();
}

QJsonDocument SharedUtil::objectOf(const QVariantMap& userInfo) {
    const QVariant object = userInfo.value(QString::fromLatin1(kObjectKey));
    return object.canConvert<QJsonDocument>() ? object.value<QJsonDocument>() : QJsonDocument();
}

QVariantMap SharedUtil::failureOf(const SerialRequestQueue::Answer& answer) {
    QVariantMap failure;
    const auto say = [&failure](const char* what) {
        failure.insert(QString::fromLatin1(kFailureKey), QString::fromLatin1(what));
    };
    // The checks run in priority order: an oversized answer is reported as tooLarge even when a
    // status came, and a certificate problem counts only when no answer arrived.
    if (answer.tooLarge) {
        say(kFailureTooLarge);
    } else if (!answer.answered() && !answer.certificateProblem.isEmpty()) {
        say(kFailureCertificate);
        failure.insert(QString::fromLatin1(kDetailKey), answer.certificateProblem);
    } else if (!answer.answered()) {
        say(kFailureUnreachable);
    } else if (!handleErrorCode(answer.status)) {
        say(kFailureStatus);
    } else {
        // A 200 answer reaches this branch only when its JSON could not be used. The first 512
        // bytes, trimmed and lowercased, decide the outcome, so "  <!DOCTYPE html>" counts as a
        // page and "{bad" as unreadable.
        const QByteArray start = answer.body.trimmed().left(512).toLower();
        say(start.startsWith('<') || start.contains("<html") ? kFailurePage : kFailureUnreadable);
    }
    // The status is added in every answered case, tooLarge included, so an observer can tell these
    // apart from an unreachable service.
    if (answer.answered()) {
        failure.insert(QString::fromLatin1(kStatusKey), answer.status);
    }
    return failure;
}

QVariantMap SharedUtil::readWebserviceURLs() {
    ScopedTrace trace(kClass, "initURLs");
    const QString path = Folders::documents() + QStringLiteral("/WebserviceURLs.plist");
    if (!QFile::exists(path)) {
        return {};
    }
    const QVariant plist = PropertyList::readFile(path);
    if (plist.typeId() != QMetaType::QVariantMap) {
        trace.log(QStringLiteral("WebserviceURLs.plist is no dictionary; not used"));
        return {};
    }
    return plist.toMap();
}

QVariantMap SharedUtil::webserviceURLs() const {
    std::lock_guard lock(mutex_);
    return webserviceURLs_;
}

QString SharedUtil::urlByKey(const QString& key) const {
    ScopedTrace trace(kClass, "urlByKey");
    const QVariantMap urls = webserviceURLs();
    if (urls.isEmpty()) {
        return {};
    }
    const QString environment = urls.value(QStringLiteral("Environment")).toString();
    // With Environment "STAGE" and key "GET_AUTH_TOKEN_URL", the entry read is
    // "STAGE_GET_AUTH_TOKEN_URL"; without an Environment entry the name starts with an underscore.
    return urls.value(QStringLiteral("%1_%2").arg(environment, key)).toString();
}

QString SharedUtil::authorizationHeader() {
    const QByteArray credentials = QStringLiteral("%1:%2")
                                       .arg(RestSettings::clientId(), RestSettings::clientSecret())
                                       .toUtf8();
    // For client id "a" and secret "b", the credentials "a:b" encode to "YTpi", giving "Basic
    // YTpi".
    return QStringLiteral("Basic %1").arg(QString::fromLatin1(credentials.toBase64()));
}

QString SharedUtil::authorizationHeaderBearer(const QString& token) {
    return QStringLiteral("Bearer %1").arg(QString::fromLatin1(token.toUtf8().toBase64()));
}

bool SharedUtil::handleErrorCode(int httpStatus) {
    // True for exactly 200, so statuses such as 201 or 204 count as failures everywhere this is
    // used.
    return httpStatus == 200;
}

SerialRequestQueue::Request SharedUtil::tokenRequest(const QUrl& url,
                                                     const QByteArray& body) const {
    SerialRequestQueue::Request request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.timeoutMs = RestSettings::requestTimeoutMs();
    request.maxBytes = RestSettings::answerMaxBytes();
    request.dropRetryPauseMs = RestSettings::dropRetryPauseMs();
    // Every token request carries the same timeout, size cap and drop-retry pause as resource
    // requests, plus the client's Basic credentials; the body alone decides which grant is asked
    // for.
    const QByteArray form = "application/x-www-form-urlencoded";
    // The password grant's form is sent as a form request, which names its type too.
    request.headers << qMakePair(QByteArray("Content-Type"), form);
    request.headers << qMakePair(QByteArray("enctype"), form);
    request.headers << qMakePair(QByteArray("Authorization"), authorizationHeader().toLatin1());
    request.headers << qMakePair(QByteArray("Accept"), QByteArray("application/json"));
    return request;
}

SerialRequestQueue::Request SharedUtil::resourceRequest(const QString& resource,
                                                        const QString& token) const {
    SerialRequestQueue::Request request;
    request.method = "GET";
    request.url = QUrl(RestSettings::apiBaseAddress() + resource);
    request.timeoutMs = RestSettings::requestTimeoutMs();
    request.maxBytes = RestSettings::answerMaxBytes();
    request.dropRetryPauseMs = RestSettings::dropRetryPauseMs();
    // The resource path is appended to the API base address as it is, and the token goes into the
    // Bearer header without encoding.
    request.headers << qMakePair(QByteArray("Authorization"),
                                 QStringLiteral("Bearer %1").arg(token).toUtf8());
    return request;
}

void SharedUtil::authUser(const QString& userName, const QString& storedPassword) {
    ScopedTrace trace(kClass, "authUser");
    const QByteArray body = formField("grant_type", QStringLiteral("password")) + '&' +
                            formField("username", userName) + '&' +
                            formField("password", StoredPassword::decryptedText(storedPassword));
    // The generation is read before queueing, so an answer that arrives after resetForTesting or
    // shutdown is dropped without posting.
    const quint64 generation = generation_.load();
    const bool queued =
        queue_.enqueue(tokenRequest(QUrl(RestSettings::apiBaseAddress() + "oauth/token"), body),
                       [this, generation](const SerialRequestQueue::Answer& answer) {
                           ScopedTrace answerTrace(kClass, "authUser answer");
                           if (generation != generation_.load()) {
                               return;
                           }
                           // Exactly one outcome per request: the token, or the failure (a 400
                           // among them).
                           const std::optional<QVariantMap> token =
                               tokenAnswer(answer, answerTrace);
                           if (!token) {
                               post(kAuthFailed);
                               return;
                           }
                           const QJsonDocument object(QJsonObject::fromVariantMap(*token));
                           post(kAuthUser, object);
                           post(kListUser, object);
                       });
    // When the queue refuses the request, the failure is posted at once on the caller's thread,
    // not on the network thread.
    if (!queued) {
        trace.log(QStringLiteral("no network queue; the sign-in fails"));
        post(kAuthFailed);
    }
}

void SharedUtil::checkAuthTokenInit() {
    ScopedTrace trace(kClass, "checkAuthTokenInit");
    // exchange sets the flag and returns its previous value, so only the first caller starts a
    // chain. The flag is cleared when that chain gets a token, gives up, or cannot be queued.
    if (tokenInitRunning_.exchange(true)) {
        trace.log(QStringLiteral("an exchange is under way; its answer serves this call too"));
        return;
    }
    sendClientCredentials(QUrl(RestSettings::apiBaseAddress() + "oauth/token"), kTokenInit, true, 0,
                          RestSettings::tokenRetryFirstMs(), 1);
}

void SharedUtil::checkAuthToken() {
    ScopedTrace trace(kClass, "checkAuthToken");
    // An absent GET_AUTH_TOKEN_URL entry yields an empty URL here, and the empty post name means a
    // success posts nothing.
    sendClientCredentials(QUrl(urlByKey(QStringLiteral("GET_AUTH_TOKEN_URL"))), QString(), false, 0,
                          0, 1);
}

void SharedUtil::checkAuthTokenForgot() {
    ScopedTrace trace(kClass, "checkAuthTokenForgot");
    sendClientCredentials(QUrl(urlByKey(QStringLiteral("GET_AUTH_TOKEN_URL"))), kTokenForgot, false,
                          0, 0, 1);
}

void SharedUtil::sendClientCredentials(const QUrl& url, const QString& postName, bool isInit,
                                       int delayMs, int nextDelayMs, int attempt) {
    // The callback captures everything the next attempt needs, so a retry is a fresh enqueue with
    // the same URL and name rather than a loop on this thread.
    const quint64 generation = generation_.load();
    const bool queued = queue_.enqueue(
        tokenRequest(url, QByteArray("grant_type=client_credentials")),
        [this, url, postName, isInit, generation, nextDelayMs,
         attempt](const SerialRequestQueue::Answer& answer) {
            ScopedTrace answerTrace(kClass, "checkAuthToken answer");
            if (generation != generation_.load()) {
                return;
            }
            const std::optional<QVariantMap> token = tokenAnswer(answer, answerTrace);
            if (token) {
                if (isInit) {
                    tokenInitRunning_ = false;
                }
                if (!postName.isEmpty()) {
                    post(postName, QJsonDocument(QJsonObject::fromVariantMap(*token)));
                }
                return;
            }
            if (!isInit) {
                // A failed checkAuthToken or checkAuthTokenForgot falls back to the init exchange,
                // which does nothing if a chain is already running.
                checkAuthTokenInit();
                return;
            }
            if (attempt >= RestSettings::tokenRetryMaxTries()) {
                answerTrace.log(QStringLiteral("no token after %1 tries; given up").arg(attempt));
                tokenInitRunning_ = false;
                QVariantMap failure = failureOf(answer);
                if (answer.answered() && handleErrorCode(answer.status)) {
                    // A 200 answer without a usable token is no readable token answer.
                    failure.insert(QString::fromLatin1(kFailureKey),
                                   QString::fromLatin1(kFailureUnreadable));
                }
                post(kTokenInitFailed, std::nullopt, failure);
                return;
            }
            // Repeated a few times, never in a tight loop against a service that is down.
            answerTrace.log(QStringLiteral("repeated in %1 ms").arg(nextDelayMs));
            // With a first delay of 500 ms and a limit of 4000 ms, attempts 2, 3, 4 and 5 wait
            // 500, 1000, 2000 and 4000 ms, and every later attempt waits 4000 ms until
            // tokenRetryMaxTries is reached.
            sendClientCredentials(url, postName, true, nextDelayMs,
                                  std::min(nextDelayMs * 2, RestSettings::tokenRetryLimitMs()),
                                  attempt + 1);
        },
        delayMs);
    // If the queue refuses an init request, the flag is cleared so a later checkAuthTokenInit can
    // start a new chain; no notification is posted for the refusal.
    if (!queued && isInit) {
        tokenInitRunning_ = false;
    }
}

void SharedUtil::getResource(const char* operation, const QString& resource, const QString& token,
                             const QString& postName, bool clearsProgressOnSuccess) {
    ScopedTrace trace(kClass, operation);
    const quint64 generation = generation_.load();
    // For example, "list_school" fails as "list_school_failed"; the same name is used for token,
    // queue and answer failures alike.
    const QString failedName = postName + QStringLiteral("_failed");
    // The token is checked before anything is queued, so an unusable one fails immediately on the
    // caller's thread with kFailureToken.
    if (!RestSettings::usableToken(token)) {
        trace.log(QStringLiteral("the token is no printable text of at most %1 characters; "
                                 "nothing sent")
                      .arg(RestSettings::kTokenMaxLength));
        post(failedName, std::nullopt,
             {{QString::fromLatin1(kFailureKey), QString::fromLatin1(kFailureToken)}});
        return;
    }
    const bool queued =
        queue_.enqueue(resourceRequest(resource, token),
                       [this, operation, postName, failedName, generation,
                        clearsProgressOnSuccess](const SerialRequestQueue::Answer& answer) {
                           ScopedTrace answerTrace(kClass, operation);
                           if (generation != generation_.load()) {
                               return;
                           }
                           answerTrace.log(describe(answer));
                           const std::optional<QJsonDocument> object = parsedAnswer(answer);
                           // The progress bar is hidden on every failure, but on success only when
                           // the caller asks for it; retrieveFiles passes false and leaves it
                           // shown.
                           if (!object || clearsProgressOnSuccess) {
                               hideProgressBar();
                           }
                           if (object) {
                               post(postName, *object);
                           } else {
                               post(failedName, std::nullopt, failureOf(answer));
                           }
                       });
    if (!queued) {
        post(failedName, std::nullopt,
             {{QString::fromLatin1(kFailureKey), QString::fromLatin1(kFailureUnreachable)}});
    }
}

void SharedUtil::getSchoolNames(const QString& token) {
    getResource("getSchoolNames", QStringLiteral("resources/groups/"), token,
                QStringLiteral("list_school"), true);
}

void SharedUtil::getUserDetails(const QString& token) {
    getResource("getUserDetails", QStringLiteral("resources/users/user"), token,
                QStringLiteral("acc_balance"), true);
}

void SharedUtil::retrieveFiles(const QString& token) {
    getResource("retrieveFiles", QStringLiteral("resources/files/"), token,
                QStringLiteral("retrive_files"), false);
}

void SharedUtil::savePreference(const QString& key, const QVariant& value) {
    ScopedTrace trace(kClass, "savePreference");
    UserDefaults::setValue(key, value);
}

QVariant SharedUtil::getPreference(const QString& key) {
    ScopedTrace trace(kClass, "getPreference");
    const QVariant value = UserDefaults::value(key);
    // An empty text counts as missing, while other empty-looking values such as 0 or false are
    // returned as stored.
    if (!value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
        return {};
    }
    return value;
}

void SharedUtil::showProgressBar(const QString& message) {
    ScopedTrace trace(kClass, "showProgressBar");
    Q_UNUSED(message);
    progressShown_ = true;
}

void SharedUtil::showProgressBar(const QString& message, const QString& detail) {
    ScopedTrace trace(kClass, "showProgressBar:detailMsg");
    Q_UNUSED(message);
    Q_UNUSED(detail);
    progressShown_ = true;
}

std::optional<QVariantMap> SharedUtil::tokenAnswer(const SerialRequestQueue::Answer& answer,
                                                   const ScopedTrace& trace) {
    // Hiding the progress bar first means every token answer, success or failure, clears it before
    // any notification goes out.
    hideProgressBar();
    trace.log(describe(answer));
    return handleErrorCode(answer.status) ? tokenOf(answer.body) : std::nullopt;
}

void SharedUtil::hideProgressBar() {
    ScopedTrace trace(kClass, "hideProgressBar");
    progressShown_ = false;
}

QString SharedUtil::getIPAddress() {
    ScopedTrace trace(kClass, "getIPAddress");
    const auto interfaces = QNetworkInterface::allInterfaces();
    // The first match in QNetworkInterface's listing order wins. Interfaces that are down or
    // loopback are skipped, and on the rest only non-loopback IPv4 addresses count.
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            flags.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
                return address.toString();
            }
        }
    }
    return QStringLiteral("0.0.0.0");
}

std::optional<QVariantMap> SharedUtil::shibbolethUser(const QString& query) {
    ScopedTrace trace(kClass, "shibbolethUser");
    const QString cookieMark = QStringLiteral("u-cookie=");
    const QString emailMark = QStringLiteral("&u-email=");
    const qsizetype cookieAt = query.indexOf(cookieMark);
    const qsizetype emailAt = query.indexOf(emailMark);
    // The email marker must start at or after the cookie's end, so "&u-email=" appearing before
    // "u-cookie=" is rejected; adjacent markers give an empty cookie.
    if (cookieAt < 0 || emailAt < 0 || emailAt < cookieAt + cookieMark.size()) {
        return std::nullopt;
    }
    const QString cookie =
        query.mid(cookieAt + cookieMark.size(), emailAt - cookieAt - cookieMark.size());
    QVariantMap user;
    // For "u-cookie=ab%3D&u-email=x@y" the result is username "x@y" and password "ab=". Only the
    // cookie is percent-decoded, and the username runs to the end of the query.
    user.insert(QStringLiteral("username"), query.mid(emailAt + emailMark.size()));
    user.insert(QStringLiteral("password"), QUrl::fromPercentEncoding(cookie.toUtf8()));
    return user;
}

void SharedUtil::deleteQuorFiles(const QUrl& url) {
    ScopedTrace trace(kClass, "deleteQuorFiles");
    // A non-file URL falls back to its path component. A missing file is skipped quietly, and only
    // a failed removal is logged.
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path)) {
        trace.log(QStringLiteral("could not remove %1").arg(path));
    }
}

QString SharedUtil::applicationLibraryDirectory() {
    ScopedTrace trace(kClass, "applicationLibraryDirectory");
    return Folders::applicationSupport();
}

QString SharedUtil::applicationDocDirectory() {
    ScopedTrace trace(kClass, "applicationDocDirectory");
    return Folders::documents();
}

void SharedUtil::resetForTesting() {
    // The generation is raised first, so answers already in flight see the change and post nothing
    // while the rest is reset.
    ++generation_;
    tokenInitRunning_ = false;
    queue_.cancelPending();
    progressShown_ = false;
    std::lock_guard lock(mutex_);
    webserviceURLs_ = readWebserviceURLs();
}

void SharedUtil::shutdown() {
    ScopedTrace trace(kClass, "shutdown");
    // Raising the generation before stopping the queue keeps any answer that still arrives from
    // posting during teardown.
    ++generation_;
    queue_.shutdown();
}
