#include "client/service/RestSettings.h"
#include "client/service/SharedUtil.h"
#include "client/service/StoredPassword.h"
#include "client/state/ClientState.h"
#include "peers/service/ServiceStandIn.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkSettings.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace {
// The notification names Posted listens for, spelled as the client posts them; a name left out
// here would go uncounted.
const QStringList kNames{"auth_user",
                         "list_user",
                         "auth_failed",
                         "check_auth_token_init",
                         "check_auth_token_init_failed",
                         "check_auth_token_forgot",
                         "list_school",
                         "list_school_failed",
                         "acc_balance",
                         "acc_balance_failed",
                         "retrive_files",
                         "retrive_files_failed"};

// Every REST notification, in the order posted (they come from the client's network thread).
class Posted {
public:
    Posted() {
        for (const QString& name : kNames) {
            // One observer per name, each recording the name together with the notification's
            // object; the observers live exactly as long as the Posted.
            observers_.emplace_back(name, [this](const QString& n, const QVariantMap& info) {
                std::lock_guard lock(mutex_);
                names_ << n;
                objects_ << SharedUtil::objectOf(info);
            });
        }
    }
    QStringList names() const {
        std::lock_guard lock(mutex_);
        return names_;
    }
    QJsonDocument object(int index) const {
        std::lock_guard lock(mutex_);
        // QList::value gives an empty document for an index past the end, so reading before enough
        // notifications arrived yields a null object rather than failing.
        return objects_.value(index);
    }
    bool waitFor(int count, int timeoutMs = 15000) const {
        // Spins the run loop until at least count notifications have arrived; false once timeoutMs
        // passes first.
        return RunLoop::spinUntil([&] { return names().size() >= count; }, timeoutMs);
    }
    // A little more time for a wrong second notification to show itself.
    static void settle() {
        // The predicate never holds, so this always spins the full 300 ms.
        RunLoop::spinUntil([] { return false; }, 300);
    }

private:
    std::vector<NotificationObserver> observers_;
    mutable std::mutex mutex_;
    QStringList names_;
    QList<QJsonDocument> objects_;
};

QJsonObject plan(const char* mode, int status = 0, const QJsonValue& body = QJsonValue()) {
    QJsonObject result{{"mode", QString::fromLatin1(mode)}};
    if (status != 0) {
        result.insert("status", status);
    }
    if (!body.isUndefined() && !body.isNull()) {
        result.insert("body", body);
    }
    return result;
}
} // namespace

class RestClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetClientState();
        UserDefaults::setValue(QString::fromLatin1(RestSettings::kClientSecretKey),
                               QStringLiteral("t3stSecr9"));
        QString error;
        ASSERT_TRUE(standIn.start(&error)) << error.toStdString();
        standIn.configureClient();
        SharedUtil::instance().resetForTesting();
    }
    void TearDown() override {
        SharedUtil::instance().resetForTesting();
        resetClientState();
    }

    // A token the stand-in issued, fetched through the client itself.
    QString clientToken() {
        Posted posted;
        SharedUtil::instance().checkAuthTokenInit();
        EXPECT_TRUE(posted.waitFor(1));
        // An empty string when no notification came or it held no access_token.
        return posted.object(0).object().value("access_token").toString();
    }

    TestEnvironment env;
    ServiceStandIn standIn;
};

TEST_F(RestClientTest, ClientCredentialsRequestCarriesBasicHeaderAndPostsTheToken) {
    Posted posted;
    SharedUtil::instance().checkAuthTokenInit();
    ASSERT_TRUE(posted.waitFor(1));
    Posted::settle();
    // Exactly one notification, and nothing more during the settle.
    EXPECT_EQ(posted.names(), QStringList{"check_auth_token_init"});
    EXPECT_FALSE(posted.object(0).object().value("access_token").toString().isEmpty());
    EXPECT_EQ(posted.object(0).object().value("token_type").toString(), "bearer");

    const auto requests = standIn.requestsFor("clientToken");
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject request = requests.first();
    EXPECT_EQ(request.value("method").toString(), "POST");
    EXPECT_EQ(request.value("path").toString(), "/rest/oauth/token");
    EXPECT_EQ(request.value("body").toString(), "grant_type=client_credentials");
    // HTTP Basic credentials: the client id, a colon and the secret stored in SetUp,
    // base64-encoded.
    EXPECT_EQ(ServiceStandIn::header(request, "Authorization"),
              "Basic " + QByteArray("quor-duzidudi:t3stSecr9").toBase64());
    EXPECT_EQ(ServiceStandIn::header(request, "Content-Type"), "application/x-www-form-urlencoded");
    // The enctype header is expected too, with the same value as Content-Type.
    EXPECT_EQ(ServiceStandIn::header(request, "enctype"), "application/x-www-form-urlencoded");
    EXPECT_EQ(ServiceStandIn::header(request, "Accept"), "application/json");
}

TEST_F(RestClientTest, QueuedRequestsRunStrictlyOneAfterAnother) {
    const QString token = clientToken();
    QJsonObject slow = plan("good");
    slow.insert("delay", 0.6);
    standIn.setReply("schools", slow);
    Posted posted;
    SharedUtil::instance().getSchoolNames(token);
    SharedUtil::instance().getUserDetails(token);
    ASSERT_TRUE(posted.waitFor(2));
    // Notifications follow the order of the calls, though the second answer came quickly.
    EXPECT_EQ(posted.names(), (QStringList{"list_school", "acc_balance"}));

    const auto schools = standIn.requestsFor("schools");
    const auto user = standIn.requestsFor("userDetails");
    ASSERT_EQ(schools.size(), 1);
    ASSERT_EQ(user.size(), 1);
    // The second request left only after the first one's answer, which took 0.6 s.
    EXPECT_GE(user.first().value("time").toDouble() - schools.first().value("time").toDouble(),
              0.55);
    // The header holds the token exactly as it was fetched.
    EXPECT_EQ(ServiceStandIn::header(schools.first(), "Authorization"), "Bearer " + token);
    // The schools answer reaches the notification as a JSON array.
    EXPECT_TRUE(posted.object(0).isArray());
}

TEST_F(RestClientTest, PasswordGrantGivesExactlyOneOutcomePerAnswer) {
    struct Case {
        const char* name;
        QJsonObject plan;
        QStringList expected;
    };
    const QJsonObject tokenBody{{"access_token", "abc"}, {"token_type", "bearer"}};
    // Every failing answer, including a 400 that carries a token and a 200 without one, must give
    // auth_failed alone; only an accepted answer gives auth_user followed by list_user.
    const std::vector<Case> cases{
        {"accepted", plan("good"), {"auth_user", "list_user"}},
        {"400 with a token in the body", plan("status", 400, tokenBody), {"auth_failed"}},
        {"401", plan("status", 401), {"auth_failed"}},
        {"500", plan("status", 500), {"auth_failed"}},
        {"200 without a token", plan("status", 200, QJsonObject{{"error", "x"}}), {"auth_failed"}},
        {"200 not JSON",
         QJsonObject{{"mode", "raw"}, {"status", 200}, {"body", "<html>"}},
         {"auth_failed"}},
        {"connection dropped", plan("drop"), {"auth_failed"}},
    };
    const QString stored = StoredPassword::encryptedText(QStringLiteral("p&ss=w+rd"));
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.setReply("passwordToken", c.plan);
        Posted posted;
        SharedUtil::instance().authUser(QStringLiteral("ann@school.edu"), stored);
        // sent counts requests across all cases, so each case waits for one more than the case
        // before.
        ASSERT_TRUE(standIn.waitForRequests(++sent));
        ASSERT_TRUE(posted.waitFor(c.expected.size()));
        Posted::settle();
        EXPECT_EQ(posted.names(), c.expected);
        // Only the accepted case posts a token to check.
        if (c.expected.first() == "auth_user") {
            EXPECT_FALSE(posted.object(0).object().value("access_token").toString().isEmpty());
        }
    }
    // The first recorded password request comes from the accepted case; the &, = and + in the
    // password show the form is encoded and decoded intact.
    const QJsonObject form = standIn.requestsFor("passwordToken").first().value("form").toObject();
    EXPECT_EQ(form.value("grant_type").toString(), "password");
    EXPECT_EQ(form.value("username").toString(), "ann@school.edu");
    EXPECT_EQ(form.value("password").toString(), "p&ss=w+rd");
}

TEST_F(RestClientTest, ResourceAnswersPostTheirNameOrTheirFailure) {
    const QString token = clientToken();
    struct Resource {
        const char* operation;
        // The SharedUtil method that fetches this resource, called on the singleton inside the
        // loop.
        void (SharedUtil::*call)(const QString&);
        QString name;
    };
    const std::vector<Resource> resources{
        {"schools", &SharedUtil::getSchoolNames, "list_school"},
        {"userDetails", &SharedUtil::getUserDetails, "acc_balance"},
        {"files", &SharedUtil::retrieveFiles, "retrive_files"},
    };
    struct Answer {
        const char* name;
        QJsonObject plan;
        QString tokenUsed;
        bool succeeds;
    };
    const std::vector<Answer> answers{
        {"200", plan("good"), token, true},
        {"500", plan("status", 500), token, false},
        {"not JSON", QJsonObject{{"mode", "raw"}, {"status", 200}, {"body", "oops"}}, token, false},
        {"dropped", plan("drop"), token, false},
        {"unknown token", plan("good"), QStringLiteral("forged"), false},
    };
    // Every resource meets every answer, fifteen runs in all; a success posts the resource's name,
    // any failure the name with _failed appended.
    for (const Resource& resource : resources) {
        for (const Answer& answer : answers) {
            SCOPED_TRACE(std::string(resource.operation) + " " + answer.name);
            standIn.setReply(resource.operation, answer.plan);
            Posted posted;
            (SharedUtil::instance().*resource.call)(answer.tokenUsed);
            ASSERT_TRUE(posted.waitFor(1));
            Posted::settle();
            EXPECT_EQ(posted.names(),
                      QStringList{answer.succeeds ? resource.name : resource.name + "_failed"});
        }
    }
    // Each resource's path is read from its first recorded request.
    EXPECT_EQ(standIn.requestsFor("schools").first().value("path").toString(),
              "/rest/resources/groups/");
    EXPECT_EQ(standIn.requestsFor("userDetails").first().value("path").toString(),
              "/rest/resources/users/user");
    EXPECT_EQ(standIn.requestsFor("files").first().value("path").toString(),
              "/rest/resources/files/");
}

TEST_F(RestClientTest, FailedClientCredentialsExchangeIsRepeatedWithGrowingWaits) {
    // Retry waits start at 0.2 s and double up to a 0.4 s limit, with at most five tries.
    UserDefaults::setValue(QString::fromLatin1(RestSettings::kRetryFirstKey), 0.2);
    UserDefaults::setValue(QString::fromLatin1(RestSettings::kRetryLimitKey), 0.4);
    UserDefaults::setValue(QString::fromLatin1(RestSettings::kRetryMaxTriesKey), 5);
    // (A dropped connection is not among them: the request queue itself sends a dropped
    // request once more.)
    standIn.setReply("clientToken",
                     QJsonArray{plan("status", 500),
                                QJsonObject{{"mode", "raw"}, {"status", 200}, {"body", "{"}},
                                plan("status", 503), plan("status", 200, QJsonObject{}),
                                plan("good")});
    // The plans serve one request each: four failures (a 500, broken JSON, a 503, a 200 without a
    // token) and then a good answer on the fifth try.
    Posted posted;
    SharedUtil::instance().checkAuthTokenInit();
    ASSERT_TRUE(posted.waitFor(1, 20000));
    Posted::settle();
    // No failure is posted while tries remain; only the final success.
    EXPECT_EQ(posted.names(), QStringList{"check_auth_token_init"});
    const auto requests = standIn.requestsFor("clientToken");
    ASSERT_EQ(requests.size(), 5);
    QList<double> waits;
    for (int i = 1; i < requests.size(); ++i) {
        waits << requests[i].value("time").toDouble() - requests[i - 1].value("time").toDouble();
    }
    // 0.2 s, doubled to the 0.4 s limit and held there (unbounded doubling would give 1.6 s).
    EXPECT_GE(waits[0], 0.18);
    EXPECT_GE(waits[1], 0.38);
    EXPECT_GE(waits[2], 0.38);
    EXPECT_GE(waits[3], 0.38);
    EXPECT_LT(waits[3], 1.2);
}

TEST_F(RestClientTest, UntrustedCertificateIsRefused) {
    UserDefaults::setValue(QString::fromLatin1(NetworkSettings::kCaFileKey), QString());
    Posted posted;
    SharedUtil::instance().getSchoolNames(QStringLiteral("any"));
    ASSERT_TRUE(posted.waitFor(1));
    EXPECT_EQ(posted.names(), QStringList{"list_school_failed"});
    EXPECT_TRUE(standIn.requests().isEmpty());
}

TEST_F(RestClientTest, TokensAndPasswordsStayOutOfTheLog) {
    LogCapture log;
    QJsonObject issued = plan("good");
    issued.insert("accessToken", "tok-7f3a9c");
    standIn.setReply("passwordToken", issued);
    Posted posted;
    SharedUtil::instance().authUser(QStringLiteral("ann"),
                                    StoredPassword::encryptedText(QStringLiteral("Sesame-42")));
    // Two notifications for the accepted login, then one more for the user details answer.
    ASSERT_TRUE(posted.waitFor(2));
    SharedUtil::instance().getUserDetails(QStringLiteral("tok-7f3a9c"));
    ASSERT_TRUE(posted.waitFor(3));
    const QString text = log.text();
    // The start line proves the log was captured at all, so the missing secrets are not down to an
    // empty log.
    EXPECT_TRUE(text.contains("SharedUtil:: authUser: starts"));
    EXPECT_FALSE(text.contains("Sesame-42"));
    EXPECT_FALSE(text.contains("tok-7f3a9c"));
}

TEST(RestPlainHttp, APasswordGoesOverPlainHttpOnlyUnderTheTestsSetting) {
    TestEnvironment env;
    resetClientState();
    SharedUtil::instance().resetForTesting();
    ServiceStandIn plain(ServiceStandIn::Transport::Plain);
    QString error;
    ASSERT_TRUE(plain.start(&error)) << error.toStdString();
    plain.configureClient();
    ASSERT_TRUE(RestSettings::apiBaseAddress().startsWith(QLatin1String("http://")));
    const QString plainKey = QString::fromLatin1(NetworkSettings::kPlainHttpKey);

    UserDefaults::setValue(plainKey, false);
    {
        LogCapture log;
        Posted posted;
        SharedUtil::instance().authUser(QStringLiteral("ann"),
                                        StoredPassword::encryptedText(QStringLiteral("Sesame-42")));
        ASSERT_TRUE(posted.waitFor(1));
        EXPECT_EQ(posted.names(), QStringList{"auth_failed"});
        Posted::settle();
        EXPECT_TRUE(plain.requests().isEmpty());
        EXPECT_TRUE(log.text().contains("over plain http")) << log.text().toStdString();
    }

    // The setting made for tests lets the same request through.
    UserDefaults::setValue(plainKey, true);
    Posted posted;
    SharedUtil::instance().authUser(QStringLiteral("ann"),
                                    StoredPassword::encryptedText(QStringLiteral("Sesame-42")));
    // Only the request's arrival is checked; its outcome does not matter here.
    ASSERT_TRUE(plain.waitForRequests(1));
    // Resets by hand what a fixture's TearDown would.
    SharedUtil::instance().resetForTesting();
    resetClientState();
}

TEST(SharedUtilPieces, HeadersAndPreferences) {
    TestEnvironment env;
    EXPECT_EQ(SharedUtil::authorizationHeaderBearer("abc"), "Bearer YWJj");
    // handleErrorCode accepts 200 and rejects 201.
    EXPECT_TRUE(SharedUtil::handleErrorCode(200));
    EXPECT_FALSE(SharedUtil::handleErrorCode(201));
    // Saving an empty string leaves the preference unset, the same as a key never saved.
    SharedUtil::savePreference("someKey", QStringLiteral(""));
    EXPECT_FALSE(SharedUtil::getPreference("someKey").isValid());
    EXPECT_FALSE(SharedUtil::getPreference("missingKey").isValid());
    SharedUtil::savePreference("someKey", QStringLiteral("v"));
    EXPECT_EQ(SharedUtil::getPreference("someKey").toString(), "v");

    SharedUtil& util = SharedUtil::instance();
    util.showProgressBar("Loading", "detail");
    EXPECT_TRUE(util.progressShown());
    util.hideProgressBar();
    EXPECT_FALSE(util.progressShown());
}

TEST(SharedUtilPieces, ShibbolethUserFromQuery) {
    struct Case {
        QString query;
        std::optional<std::pair<QString, QString>> user;
    };
    // The cookie is percent-decoded (%2B to +, %3D to =) and returned as password, with the email
    // as username; the cases allow other fields and an empty cookie, but expect no user when
    // either field is missing or the email comes before the cookie.
    const std::vector<Case> cases{
        {"u-cookie=ab%2Bc%3D&u-email=ann@school.edu", {{"ann@school.edu", "ab+c="}}},
        {"x=1&u-cookie=&u-email=bob", {{"bob", ""}}},
        {"u-cookie=abc", std::nullopt},
        {"u-email=ann&u-cookie=abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const auto user = SharedUtil::shibbolethUser(c.query);
        ASSERT_EQ(user.has_value(), c.user.has_value());
        if (user) {
            EXPECT_EQ(user->value("username").toString(), c.user->first);
            EXPECT_EQ(user->value("password").toString(), c.user->second);
        }
    }
}

TEST(SharedUtilPieces, WebserviceUrlsAndFiles) {
    TestEnvironment env;
    SharedUtil& util = SharedUtil::instance();
    util.resetForTesting();
    // Without a WebserviceURLs.plist the table and every lookup are empty.
    EXPECT_TRUE(util.webserviceURLs().isEmpty());
    EXPECT_TRUE(util.urlByKey("GET_AUTH_TOKEN_URL").isEmpty());

    QDir().mkpath(Folders::documents());
    ASSERT_TRUE(PropertyList::writeFile(
        Folders::documents() + "/WebserviceURLs.plist",
        QVariantMap{{"Environment", "QA"},
                    {"QA_GET_AUTH_TOKEN_URL", "https://127.0.0.1:1/token"},
                    {"PROD_GET_AUTH_TOKEN_URL", "https://127.0.0.1:2/token"}}));
    // resetForTesting reloads the table; with Environment QA, the QA_-prefixed entry answers the
    // unprefixed key and the PROD entry is ignored.
    util.resetForTesting();
    EXPECT_EQ(util.urlByKey("GET_AUTH_TOKEN_URL"), "https://127.0.0.1:1/token");
    EXPECT_TRUE(util.urlByKey("OTHER").isEmpty());

    const QString file = env.home() + "/gone.prn";
    ASSERT_TRUE(TestEnvironment::writeFile(file, "x"));
    SharedUtil::deleteQuorFiles(QUrl::fromLocalFile(file));
    EXPECT_FALSE(QFile::exists(file));
    SharedUtil::deleteQuorFiles(QUrl::fromLocalFile(file)); // already gone: nothing happens
    EXPECT_EQ(SharedUtil::applicationDocDirectory(), Folders::documents());

    // Needs a non-loopback IPv4 interface on the machine running the tests.
    const QHostAddress address(SharedUtil::getIPAddress());
    EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);
    EXPECT_FALSE(address.isLoopback());
}

TEST_F(RestClientTest, ForgotTokenUsesTheWebserviceEntryAndFallsBackToTheInitExchange) {
    QDir().mkpath(Folders::documents());
    ASSERT_TRUE(PropertyList::writeFile(
        Folders::documents() + "/WebserviceURLs.plist",
        QVariantMap{{"Environment", "QA"},
                    {"QA_GET_AUTH_TOKEN_URL", standIn.restBaseUrl() + "oauth/token"}}));
    SharedUtil::instance().resetForTesting();
    Posted posted;
    SharedUtil::instance().checkAuthTokenForgot();
    ASSERT_TRUE(posted.waitFor(1));
    EXPECT_EQ(posted.names(), QStringList{"check_auth_token_forgot"});

    // Without the entry the exchange fails at once and the init exchange takes over.
    ASSERT_TRUE(QFile::remove(Folders::documents() + "/WebserviceURLs.plist"));
    SharedUtil::instance().resetForTesting();
    Posted second;
    SharedUtil::instance().checkAuthTokenForgot();
    ASSERT_TRUE(second.waitFor(1));
    // The fallback posts the init name, not the forgot one.
    EXPECT_EQ(second.names(), QStringList{"check_auth_token_init"});
}

TEST_F(RestClientTest, ADroppedConnectionIsSentOnceMoreAfterAPause) {
    // The pause before the single resend of a dropped request.
    UserDefaults::setValue(QStringLiteral("restDropRetryPauseSeconds"), 0.3);
    const QString stored = StoredPassword::encryptedText(QStringLiteral("secret"));
    const QString token = clientToken();
    const struct {
        const char* operation;
        std::function<void()> send;
        QString failure;
    } requests[] = {
        {"passwordToken", [&] { SharedUtil::instance().authUser("ann@school.edu", stored); },
         "auth_failed"},
        {"schools", [&] { SharedUtil::instance().getSchoolNames(token); }, "list_school_failed"},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.operation);
        standIn.setReply(r.operation, plan("drop"));
        Posted posted;
        r.send();
        ASSERT_TRUE(posted.waitFor(1));
        // One more second, so that a third send or an extra notification would show.
        RunLoop::spinUntil([] { return false; }, 1000);
        EXPECT_EQ(posted.names(), QStringList{r.failure});
        const QList<QJsonObject> sent = standIn.requestsFor(r.operation);
        // The dropped request went out exactly twice, at least the pause apart, less 0.02 s of
        // slack.
        ASSERT_EQ(sent.size(), 2);
        EXPECT_GE(sent[1].value("time").toDouble() - sent[0].value("time").toDouble(), 0.28);
    }

    // Dropped once, answered the second time: the answer counts.
    standIn.setReply("schools", QJsonArray{plan("drop"), plan("good")});
    Posted posted;
    SharedUtil::instance().getSchoolNames(token);
    ASSERT_TRUE(posted.waitFor(1));
    // With a drop and then a good answer, the resend gets the good one and only success is posted.
    EXPECT_EQ(posted.names(), QStringList{"list_school"});
}

TEST_F(RestClientTest, AnAnswerPastTheSizeLimitIsRefusedWithItsReason) {
    // A 4096-byte answer limit; the list of 200 schools is past it.
    UserDefaults::setValue(QStringLiteral("restAnswerMaxBytes"), 4096);
    const QString token = clientToken();
    QJsonArray schools;
    for (int i = 0; i < 200; ++i) {
        schools.append(QJsonObject{{"id", i},
                                   {"name", QStringLiteral("S%1").arg(i)},
                                   {"description", QStringLiteral("School number %1").arg(i)},
                                   {"visible", "1"}});
    }
    standIn.setReply("schools", plan("status", 200, schools));
    QVariantMap failure;
    // A separate observer keeps the failure's info map so its reason can be read.
    NotificationObserver failed(QStringLiteral("list_school_failed"),
                                [&](const QString&, const QVariantMap& info) { failure = info; });
    Posted posted;
    SharedUtil::instance().getSchoolNames(token);
    ASSERT_TRUE(posted.waitFor(1));
    EXPECT_EQ(posted.names(), QStringList{"list_school_failed"});
    EXPECT_EQ(failure.value("failure").toString(), "tooLarge");

    // Within the limit, the same list comes through.
    UserDefaults::setValue(QStringLiteral("restAnswerMaxBytes"), 1 << 20);
    // Under a 1 MiB limit the same list passes whole.
    Posted again;
    SharedUtil::instance().getSchoolNames(token);
    ASSERT_TRUE(again.waitFor(1));
    EXPECT_EQ(again.names(), QStringList{"list_school"});
    EXPECT_EQ(again.object(0).array().size(), 200);
}

TEST_F(RestClientTest, OnlyPrintableTokensOfBoundedLengthAreUsed) {
    // A token answer whose token would add a header line is no token.
    UserDefaults::setValue(QStringLiteral("restTokenRetryMaxTries"), 1);
    standIn.setReply("clientToken",
                     plan("status", 200, QJsonObject{{"access_token", "abc\r\nX-Injected: 1"}}));
    Posted posted;
    SharedUtil::instance().checkAuthTokenInit();
    ASSERT_TRUE(posted.waitFor(1));
    Posted::settle();
    EXPECT_EQ(posted.names(), QStringList{"check_auth_token_init_failed"});

    // Such a token, or one too long, is never sent.
    const QString longToken(4097, QLatin1Char('a'));
    // Line breaks, a tab, excess length and an empty token each fail without any request.
    for (const QString& token :
         {QStringLiteral("abc\r\nX-Injected: 1"), QStringLiteral("abc\nX-Injected: 1"), longToken,
          QStringLiteral("tab\there"), QString()}) {
        Posted failed;
        SharedUtil::instance().getSchoolNames(token);
        ASSERT_TRUE(failed.waitFor(1));
        EXPECT_EQ(failed.names(), QStringList{"list_school_failed"});
    }
    Posted::settle();
    EXPECT_TRUE(standIn.requestsFor("schools").isEmpty());
    // No request recorded in the whole test carries the injected header.
    for (const QJsonObject& request : standIn.requests()) {
        EXPECT_TRUE(ServiceStandIn::header(request, "X-Injected").isNull());
    }
}
