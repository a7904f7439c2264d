/*
 * Drives the panel's refresh against standIn_, a local service whose reply to each operation the
 * tests script, and checks both what the panel shows and which requests reached the service. Tests
 * script replies with setReply, open or refresh a PanelController, and wait on the list, the
 * balance label, the empty-list label and the spinner. The service's request log, read with
 * requestsFor, is used to count and inspect requests. In the chain these tests observe, a password
 * token is fetched first, and only then the files list and the balance; a failure at any step must
 * still hide the spinner.
 */
#include "PanelFixture.h"

#include "client/service/RestSettings.h"
#include "client/service/SharedUtil.h"
#include "client/service/StoredPassword.h"
#include "client/state/ClientState.h"
#include "peers/service/ServiceStandIn.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkSettings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

#include <atomic>
#include <memory>

namespace {

// Fixture that starts standIn_, points the client at it, resets SharedUtil and signs in with a
// stored encrypted password, so that each test begins with a session able to ask for a token.
class PanelRefreshTest : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        UserDefaults::setValue(QString::fromLatin1(RestSettings::kClientSecretKey),
                               QStringLiteral("t3stSecr9"));
        QString error;
        // A failed start stops SetUp with the service's own error text, so no test body runs
        // against a service that is not listening.
        ASSERT_TRUE(standIn_.start(&error)) << error.toStdString();
        standIn_.configureClient();
        SharedUtil::instance().resetForTesting();
        signIn();
        // The stored value is the encrypted form of "pw"; the first test checks that the token
        // request carries "pw" itself, so the client must decrypt it before sending.
        UserDefaults::setValue(QStringLiteral("passwordSession"),
                               StoredPassword::encryptedText(QStringLiteral("pw")));
    }

    // Builds a reply plan in mode "good" that answers with body; the failure table later also uses
    // the modes "status", "raw" and "drop".
    static QJsonObject good(const QJsonValue& body) {
        return QJsonObject{{"mode", "good"}, {"body", body}};
    }

    ServiceStandIn standIn_;
};

// A list with one ready job, shared by the tests that need a files answer; the first test follows
// its releaseCode "RC-1" into readyForPrintFiles.
const QJsonArray kReadyFiles{QJsonObject{{"filename", "Essay.pdf"},
                                         {"status", "READY_FOR_PRINT"},
                                         {"releaseCode", "RC-1"},
                                         {"numPages", 2},
                                         {"duplex", "duplex"},
                                         {"color", "color"},
                                         {"uploadTime", "10:00"}}};

TEST_F(PanelRefreshTest, OpeningThePanelFetchesTheReadyListAndTheBalance) {
    standIn_.setReply("files", good(kReadyFiles));
    standIn_.setReply("userDetails", good(QJsonObject{{"accountBalance", 3.5}}));
    PanelController panel;
    panel.setHasActivePanel(true);
    // readyForPrintFiles has no value until a files answer is stored; the 15000 ms wait leaves
    // room for the token, files and balance requests to run in turn.
    ASSERT_TRUE(waitFor([&] { return panel.readyForPrintFiles().has_value(); }, 15000));
    EXPECT_EQ(panel.readyForPrintFiles()->size(), 1);
    EXPECT_EQ(panel.readyForPrintFiles()->front().toMap().value("releaseCode").toString(), "RC-1");
    auto* balance = qobject_cast<QLabel*>(outlet(panel, "accountLabel"));
    // A balance of 3.5 is shown with a dollar sign and two decimals, as "$3.50".
    ASSERT_TRUE(waitFor([&] { return balance->text() == "$3.50"; }, 15000));
    EXPECT_FALSE(balance->isHidden());
    EXPECT_FALSE(outlet(panel, "accLabelSeperateLine")->isHidden());
    EXPECT_TRUE(waitFor([&] { return outlet(panel, "processBar")->isHidden(); }));
    // The password grant carried the user's own password, not its stored form.
    const auto tokens = standIn_.requestsFor("passwordToken");
    ASSERT_FALSE(tokens.isEmpty());
    EXPECT_EQ(tokens.first().value("form").toObject().value("password").toString(), "pw");
}

// A zero balance is a good answer that must hide the balance line and its separator, not show
// "$0.00".
TEST_F(PanelRefreshTest, AZeroBalanceHidesTheAccountLine) {
    standIn_.setReply("userDetails", good(QJsonObject{{"accountBalance", 0}}));
    PanelController panel;
    panel.setHasActivePanel(true);
    ASSERT_TRUE(waitFor([] { return !SharedUtil::instance().progressShown(); }, 15000));
    // Waiting for exactly one balance request first makes sure the hidden label follows the zero
    // answer and not some earlier state.
    ASSERT_TRUE(waitFor([&] { return standIn_.requestsFor("userDetails").size() == 1; }, 15000));
    EXPECT_TRUE(waitFor([&] { return outlet(panel, "accountLabel")->isHidden(); }));
    EXPECT_TRUE(outlet(panel, "accLabelSeperateLine")->isHidden());
}

// A 401 on the token ends the chain: the files are never asked for, the spinner still hides, and
// the list set beforehand ("OLD") is kept instead of being cleared.
TEST_F(PanelRefreshTest, AFailedTokenEndsTheSpinnerAndKeepsTheLastValues) {
    standIn_.setReply("passwordToken", QJsonObject{{"mode", "status"}, {"status", 401}});
    PanelController panel;
    panel.setReadyForPrintFiles(QVariantList{QVariantMap{{"releaseCode", "OLD"}}});
    panel.setHasActivePanel(true);
    ASSERT_TRUE(waitFor([&] { return standIn_.requestsFor("passwordToken").size() == 1; }, 15000));
    EXPECT_TRUE(waitFor([&] { return outlet(panel, "processBar")->isHidden(); }, 15000));
    ASSERT_TRUE(panel.readyForPrintFiles().has_value());
    EXPECT_EQ(panel.readyForPrintFiles()->front().toMap().value("releaseCode").toString(), "OLD");
    EXPECT_TRUE(standIn_.requestsFor("files").isEmpty());
}

// Three refreshes started before any answer each fetch a token, which gives three auth_user
// notifications and three token requests, yet the files and the balance are each requested once.
TEST_F(PanelRefreshTest, RefreshesStartedBeforeAnAnswerObserveOnceAndFetchOnce) {
    standIn_.setReply("files", good(kReadyFiles));
    standIn_.setReply("userDetails", good(QJsonObject{{"accountBalance", 1.25}}));
    std::atomic<int> tokens{0};
    // Counts auth_user notifications for as long as the observer lives; it is released before the
    // observer check at the end.
    auto counter = std::make_unique<NotificationObserver>(
        QStringLiteral("auth_user"), [&](const QString&, const QVariantMap&) { ++tokens; });
    PanelController panel;
    // Loads the window without opening the panel, so the refresh has labels to fill.
    panel.window();
    for (int i = 0; i < 3; ++i) {
        panel.updateReadyforPrintFiles();
    }
    // Every token answer has come before the files and the balance are asked for, as the
    // requests run one after the other.
    ASSERT_TRUE(waitFor([&] { return tokens.load() == 3; }, 15000));
    ASSERT_TRUE(waitFor([&] { return panel.readyForPrintFiles().has_value(); }, 15000));
    auto* balance = qobject_cast<QLabel*>(outlet(panel, "accountLabel"));
    ASSERT_TRUE(waitFor([&] { return balance->text() == "$1.25"; }, 15000));
    // Drops the test's own auth_user observer, so the check below sees only observers the panel
    // left behind.
    counter.reset();
    EXPECT_EQ(standIn_.requestsFor("passwordToken").size(), 3);
    EXPECT_EQ(standIn_.requestsFor("files").size(), 1);
    EXPECT_EQ(standIn_.requestsFor("userDetails").size(), 1);
    // Each answered step removed its observation; nothing is left to answer twice.
    for (const char* name :
         {"auth_user", "auth_failed", "list_user", "retrive_files", "acc_balance"}) {
        EXPECT_FALSE(NotificationCenter::defaultCenter().hasObservers(QLatin1String(name))) << name;
    }
}

// A refresh that fails, whatever the way, never reads as an empty list: the user is told the
// list could not be refreshed, and a later good refresh says so no longer.
TEST_F(PanelRefreshTest, AFailedRefreshSaysTheListCouldNotBeRefreshed) {
    // A reply with a chosen status and literal body text labelled as JSON, so that incomplete or
    // malformed JSON and empty redirects can be sent.
    const auto raw = [](int status, const char* body) {
        return QJsonObject{{"mode", "raw"},
                           {"status", status},
                           {"body", body},
                           {"contentType", "application/json"}};
    };
    // Each row names the operation whose reply is replaced and the plan that replaces it; a null
    // operation marks the certificate case, which uses a second service instead.
    const struct {
        const char* name;
        const char* operation;
        QJsonObject plan;
    } failures[] = {
        {"token refused", "passwordToken", QJsonObject{{"mode", "status"}, {"status", 400}}},
        {"token server error", "passwordToken", QJsonObject{{"mode", "status"}, {"status", 500}}},
        {"no token in the answer", "passwordToken", raw(200, R"({"token_type": "bearer"})")},
        {"token redirected", "passwordToken", raw(302, "")},
        {"dropped connection", "files", QJsonObject{{"mode", "drop"}}},
        {"files server error", "files", QJsonObject{{"mode", "status"}, {"status", 500}}},
        {"time-out", "files", QJsonObject{{"mode", "good"}, {"delay", 4}, {"body", QJsonArray{}}}},
        {"broken file list", "files", raw(200, R"([{"filename": "Essay.pdf", )")},
        {"not a file list", "files", good(QJsonArray{1, "two"})},
        // A stand-in of its own: a connection already open to the first is used again
        // without a new handshake.
        {"untrusted certificate", nullptr, {}},
    };
    // A timeout of 1 is shorter than the "time-out" row's delay of 4, so that row ends by the
    // client giving up.
    UserDefaults::setValue(QString::fromLatin1(RestSettings::kTimeoutKey), 1);
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        // Clears the previous row's plan and resets SharedUtil, so each row fails only in its own
        // way.
        standIn_.setScript({});
        SharedUtil::instance().resetForTesting();
        // Made in every row but started only for the certificate case; it is destroyed at the end
        // of each row.
        ServiceStandIn untrusted;
        if (failure.operation != nullptr) {
            standIn_.setReply(QString::fromLatin1(failure.operation), failure.plan);
        } else {
            ASSERT_TRUE(untrusted.start());
            untrusted.configureClient();
            // With the CA file setting removed, the second service's certificate is not accepted
            // and the refresh fails at the handshake.
            UserDefaults::remove(QString::fromLatin1(NetworkSettings::kCaFileKey));
        }
        PanelController panel;
        panel.setHasActivePanel(true);
        auto* empty = qobject_cast<QLabel*>(outlet(panel, "emptyListLabel"));
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(waitFor(
            [&] { return empty->text().contains(QLatin1String("could not be refreshed")); }, 15000))
            << empty->text().toStdString();
        // A failed refresh must not also read as an empty list.
        EXPECT_FALSE(empty->text().contains(QLatin1String("No print jobs")));
        EXPECT_TRUE(waitFor([&] { return outlet(panel, "processBar")->isHidden(); }, 15000));
        EXPECT_TRUE(waitFor([&] { return empty->isVisible(); }));
        // Closed before the next row, so each row opens a fresh panel.
        panel.setHasActivePanel(false);
    }

    // The next good refresh with no jobs reads as an empty list again.
    standIn_.setScript({});
    // The certificate row left the client pointed at the second service; this points it back at
    // standIn_, whose cleared script now answers normally.
    standIn_.configureClient();
    SharedUtil::instance().resetForTesting();
    PanelController panel;
    panel.setHasActivePanel(true);
    auto* empty = qobject_cast<QLabel*>(outlet(panel, "emptyListLabel"));
    ASSERT_TRUE(waitFor([&] { return panel.readyForPrintFiles().has_value(); }, 15000));
    // With no jobs in the answer, the label says the list is empty and no longer reports a
    // failure.
    EXPECT_TRUE(empty->text().contains(QLatin1String("No print jobs")));
}

// Last in this file: the REST queue it stops stays stopped for the rest of the process.
TEST_F(PanelRefreshTest, AListThatCannotBeAskedForStillEndsTheSpinner) {
    // The token comes; by the time the panel asks for the list the REST queue has stopped
    // (the client is quitting), so the refusal is told at once, inside the ask.
    auto stopper = std::make_unique<NotificationObserver>(
        QStringLiteral("auth_user"), [](const QString&, const QVariantMap&) {
            // Posted rather than run inline, so the shutdown happens after the token notification
            // is handled and before the panel asks for the files.
            MainThread::post([] { SharedUtil::instance().shutdown(); });
        });
    PanelController panel;
    panel.window();
    panel.updateReadyforPrintFiles();
    ASSERT_TRUE(waitFor([&] { return standIn_.requestsFor("passwordToken").size() == 1; }, 15000));
    EXPECT_TRUE(waitFor([&] { return outlet(panel, "processBar")->isHidden(); }, 15000));
    // Released so the shutdown does not run again on a later auth_user.
    stopper.reset();
    EXPECT_TRUE(standIn_.requestsFor("files").isEmpty());
    // A refusal reported inside the ask must not leave a files-failed observer waiting for an
    // answer that never comes.
    EXPECT_FALSE(
        NotificationCenter::defaultCenter().hasObservers(QStringLiteral("retrive_files_failed")));
}

} // namespace
