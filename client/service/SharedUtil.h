#pragma once

#include "platform/net/SerialRequestQueue.h"

class ScopedTrace;

#include <QJsonDocument>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// The client's side of the service's REST interface. Every request is queued on one serial
// queue with a network thread of its own and returns at once; its answer arrives as a named
// notification on the default centre, posted on that network thread (observers that touch
// windows move to the main thread themselves), with the parsed JSON under kObjectKey.
//
// Notifications: "auth_user" and "list_user" (token answer), "auth_failed"; "check_auth_token_init"
// (token answer) and "check_auth_token_init_failed" when the exchange gave up; "list_school",
// "acc_balance", "retrive_files" (the resource's JSON), and for each of these three the same name
// with "_failed" when no usable answer came. A "_failed" notification says why under kFailureKey
// (one of the kFailure texts) and, when the service answered, the HTTP status under kStatusKey.
class SharedUtil {
public:
    static SharedUtil& instance();

    static constexpr const char* kObjectKey = "object";
    static constexpr const char* kFailureKey = "failure";
    static constexpr const char* kStatusKey = "status";
    // No answer came (no connection, dropped, timed out).
    static constexpr const char* kFailureUnreachable = "unreachable";
    // The service's certificate was refused; kDetailKey says what was wrong with it.
    static constexpr const char* kFailureCertificate = "certificate";
    static constexpr const char* kDetailKey = "detail";
    // The service answered with a status other than 200.
    static constexpr const char* kFailureStatus = "status";
    // A 200 answer that is a web page, not JSON.
    static constexpr const char* kFailurePage = "page";
    // A 200 answer that cannot be read as JSON (or not of the expected shape).
    static constexpr const char* kFailureUnreadable = "unreadable";
    // The answer was larger than RestSettings::answerMaxBytes.
    static constexpr const char* kFailureTooLarge = "tooLarge";
    // The token to send is unusable (RestSettings::usableToken); nothing was sent.
    static constexpr const char* kFailureToken = "token";
    // Why an answer gives no usable JSON, as a "_failed" notification carries it.
    static QVariantMap failureOf(const SerialRequestQueue::Answer& answer);
    // The parsed JSON a notification carries; a null document when it carries none.
    static QJsonDocument objectOf(const QVariantMap& userInfo);

    // Password grant for the user, with the password as stored ("passwordSession" form).
    void authUser(const QString& userName, const QString& storedPassword);
    // Client-credentials grant. A failed exchange is repeated after a wait that doubles from the
    // first retry delay up to its limit, at most RestSettings::tokenRetryMaxTries times in all;
    // then "check_auth_token_init_failed" is posted. While one such chain runs, a second call
    // starts none: the running one's answer is posted for both.
    void checkAuthTokenInit();
    void getSchoolNames(const QString& token);
    void getUserDetails(const QString& token);
    void retrieveFiles(const QString& token);

    // The client-credentials grant sent to the "GET_AUTH_TOKEN_URL" entry of webserviceURLs;
    // a failure (or no such entry) runs checkAuthTokenInit. Only the second posts its answer,
    // as "check_auth_token_forgot".
    void checkAuthToken();
    void checkAuthTokenForgot();

    // "Basic " and the Base64 of "<client id>:<client secret>".
    static QString authorizationHeader();
    // "Bearer " and the Base64 of the token.
    static QString authorizationHeaderBearer(const QString& token);
    static bool handleErrorCode(int httpStatus);

    // The entry "<Environment>_<key>" of webserviceURLs; empty when there is none.
    QString urlByKey(const QString& key) const;
    // "WebserviceURLs.plist" of the Documents folder as read at creation; empty when missing.
    QVariantMap webserviceURLs() const;

    static void savePreference(const QString& key, const QVariant& value);
    // The user default, or an invalid QVariant when it is missing or an empty text.
    static QVariant getPreference(const QString& key);

    void showProgressBar(const QString& message);
    void showProgressBar(const QString& message, const QString& detail);
    void hideProgressBar();
    // A token request's answer: the progress bar goes, the answer is logged; the token when the
    // status and body give one.
    std::optional<QVariantMap> tokenAnswer(const SerialRequestQueue::Answer& answer,
                                           const ScopedTrace& trace);
    bool progressShown() const { return progressShown_.load(); }

    // The IPv4 address of the first interface that is up and not a loopback; "0.0.0.0" when none.
    static QString getIPAddress();
    // From a sign-on query holding "u-cookie=" and "&u-email=": "username" = the text after
    // "&u-email=", "password" = the percent-decoded cookie before it. None when either is missing.
    static std::optional<QVariantMap> shibbolethUser(const QString& query);
    // Removes the local file the URL names, when there is one.
    static void deleteQuorFiles(const QUrl& url);
    static QString applicationLibraryDirectory();
    static QString applicationDocDirectory();

    // Drops queued requests and pending repeats, forgets the progress flag and reads
    // webserviceURLs again (a new process, or a test).
    void resetForTesting();
    // Ends the network thread (at the application's exit); nothing is sent afterwards.
    void shutdown();

private:
    SharedUtil();

    SerialRequestQueue::Request tokenRequest(const QUrl& url, const QByteArray& body) const;
    SerialRequestQueue::Request resourceRequest(const QString& resource,
                                                const QString& token) const;
    // isInit: the exchange of checkAuthTokenInit, repeated on failure after delayMs growing
    // towards the limit; the others hand a failure to checkAuthTokenInit.
    void sendClientCredentials(const QUrl& url, const QString& postName, bool isInit, int delayMs,
                               int nextDelayMs, int attempt);
    void getResource(const char* operation, const QString& resource, const QString& token,
                     const QString& postName, bool clearsProgress);
    static QVariantMap readWebserviceURLs();

    SerialRequestQueue queue_;
    mutable std::mutex mutex_;
    QVariantMap webserviceURLs_;
    std::atomic<bool> progressShown_{false};
    // A checkAuthTokenInit chain is under way.
    std::atomic<bool> tokenInitRunning_{false};
    // Raised by resetForTesting: answers of an older generation post and repeat nothing.
    std::atomic<quint64> generation_{0};
};
