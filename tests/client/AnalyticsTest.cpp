/*
 * Checks that the analytics hits ViewNavigation sends reach a local AnalyticsCollectorPeer as
 * form-encoded POST bodies, byte for byte. The fixture points the collector-address user default
 * at the peer and writes an os-release file under the test root. It also sets the shared app
 * version, so every expected body is kHead, then the fields of that kind of hit, then kTail. The
 * cases cover each kind of hit, values that hold '&' and '=', a port with no listener, and an
 * address that cannot be used.
 */
#include "client/app/ViewNavigation.h"
#include "client/service/AnalyticsHit.h"
#include "client/state/AppVersionNumber.h"
#include "peers/AnalyticsCollectorPeer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpPostConnection.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QThread>

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Leading fields of every hit body. The av value must match the version SetUp stores, so the two
// change together.
const QByteArray kHead = "v=1&tid=QR-40729316-1&cid=%28null%29&an=Quor-DuzidUdi&av=2.1.7";
// cd1 and cd2 come from NAME and VERSION_ID in the os-release file SetUp writes. The space is
// encoded as '+' and the '/' as %2F.
const QByteArray kTail = "&cd1=Debian+GNU%2FLinux&cd2=12&cd3=MAC";

class AnalyticsHits : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a running peer, every wait for requests below would only time out, so the
        // fixture stops here and shows the peer's error.
        ASSERT_TRUE(collector_.isRunning()) << collector_.error().toStdString();
        ASSERT_TRUE(TestEnvironment::writeFile(env_.quorRoot() + "/etc/os-release",
                                               "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"));
        // Every hit reads its target from this key. TearDown removes it so that no later test
        // inherits the peer's address.
        UserDefaults::setValue(AnalyticsHit::collectorAddressKey(), collector_.address());
        AppVersionNumber::sharedInstanceWelcome().setVersionNumber(QStringLiteral("2.1.7"));
    }
    void TearDown() override { UserDefaults::remove(AnalyticsHit::collectorAddressKey()); }

    // The returned pointer points into `all` and is valid only while that list lives. ADD_FAILURE,
    // unlike an ASSERT, lets the caller go on and check the remaining bodies.
    const AnalyticsCollectorPeer::Request* find(const QList<AnalyticsCollectorPeer::Request>& all,
                                                const QByteArray& body) {
        for (const auto& request : all) {
            if (request.body == body) {
                return &request;
            }
        }
        ADD_FAILURE() << "no request with body " << body.toStdString();
        return nullptr;
    }

    // env_ is declared first, so it is built before collector_ and destroyed after it.
    TestEnvironment env_;
    AnalyticsCollectorPeer collector_;
};

} // namespace

// The temporaries are destroyed at the end of the inner block, before any reply, so the hits must
// go out without the ViewNavigation that sent them.
TEST_F(AnalyticsHits, EachKindReachesTheCollectorByteForByte) {
    {
        // Spare instances, gone long before the replies arrive.
        ViewNavigation().sendReportToGoogle("Login", "Login success for ann@school.edu",
                                            "Login screen");
        ViewNavigation().sendReportToGoogleExceptionType("EXC02-The connection timed out.", "0",
                                                         "Sftp upload action");
        ViewNavigation().sendScreenviewsToGoogle("Guest Print ReleaseCode Screen");
    }
    // In each body, spaces become '+' and '@' becomes %40, and the field order is fixed: t, then
    // cd, then the hit-specific fields.
    const QByteArray expected[] = {
        kHead + "&t=event&cd=Login+screen&ec=Login&ea=Login+success+for+ann%40school.edu" + kTail,
        kHead + "&t=exception&cd=Sftp+upload+action&exf=0&exd=EXC02-The+connection+timed+out." +
            kTail,
        kHead + "&t=screenview&cd=Guest+Print+ReleaseCode+Screen" + kTail,
    };
    // The three hits may arrive in any order, so each request is matched by its body rather than
    // by its index.
    ASSERT_TRUE(collector_.waitForRequests(3));
    const auto requests = collector_.requests();
    ASSERT_EQ(requests.size(), 3);
    for (const QByteArray& body : expected) {
        const auto* request = find(requests, body);
        if (request == nullptr) {
            continue;
        }
        EXPECT_EQ(request->method, "POST");
        EXPECT_EQ(request->path, "/collect");
        EXPECT_EQ(request->header("Content-Type"), "application/x-www-form-urlencoded");
        // Content-Length must equal the encoded body's byte count, not the length of the unencoded
        // texts.
        EXPECT_EQ(request->header("Content-Length"), QString::number(body.size()));
    }
}

TEST_F(AnalyticsHits, ValueHoldingAmpersandAndEqualsArrivesAsOneField) {
    // The action holds '&', '=' and even "t=exception". If these were not encoded, the peer would
    // split the action into extra fields and see a second t.
    const QString action = QStringLiteral("Processing R&D=final&t=exception.pdf in guest print");
    ViewNavigation().sendReportToGoogle("Guest Print", action, "Guest screen");
    ASSERT_TRUE(collector_.waitForRequests(1));
    const auto form = collector_.requests().constFirst().form;
    // Counting the fields: v, tid, cid, an and av take indices 0 to 4, then t is 5, cd 6, ec 7, ea
    // 8, and cd1 to cd3 are 9 to 11, giving 12. Any spurious split would change this count.
    ASSERT_EQ(form.size(), 12);
    EXPECT_EQ(form[5], qMakePair(QString("t"), QString("event")));
    EXPECT_EQ(form[8], qMakePair(QString("ea"), action));
}

TEST_F(AnalyticsHits, WithoutACollectorTheHitIsSentAndOnlyTheFailureLogged) {
    QTcpServer probe;
    // Listening on port 0 and closing again yields a port number that nothing is listening on.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    UserDefaults::setValue(AnalyticsHit::collectorAddressKey(),
                           QStringLiteral("http://127.0.0.1:%1").arg(closedPort));

    LogCapture log;
    ViewNavigation spare;
    spare.sendReportToGoogle("Print Process", "File compressed for fileid : 9", "print screen");
    // The connection object exists even though nothing listens, so the request was started and its
    // failure arrives later.
    EXPECT_NE(spare.connection(), nullptr);
    // The failure shows up only as an "Error : " line. The finish callback's line must not appear.
    ASSERT_TRUE(log.waitFor(QStringLiteral("Error : ")));
    const QString text = log.text();
    EXPECT_TRUE(text.contains("ViewNavigation:: sendReportToGoogle: starts"));
    EXPECT_TRUE(text.contains("ViewNavigation:: sendReportToGoogle: Connection Successful"));
    EXPECT_TRUE(text.contains("ViewNavigation:: sendReportToGoogle: ends"));
    EXPECT_FALSE(text.contains("connectionDidFinishLoading"));
}

TEST_F(AnalyticsHits, AnAddressThatCannotBeUsedIsLoggedAndNothingSent) {
    UserDefaults::setValue(AnalyticsHit::collectorAddressKey(), QStringLiteral("not an address"));
    LogCapture log;
    ViewNavigation spare;
    spare.sendReportToGoogleExceptionType("EXC06-disk full", "0", "Compress file Error");
    // An address that cannot be used creates no connection at all, and the method returns after
    // logging.
    EXPECT_EQ(spare.connection(), nullptr);
    spare.sendScreenviewsToGoogle("Feedback screen");
    const QString text = log.text();
    EXPECT_TRUE(text.contains("ViewNavigation:: sendReportToGoogle: Connection could not be made"));
    EXPECT_TRUE(text.contains("] Connection could not be made"));
    EXPECT_TRUE(text.contains("ViewNavigation:: sendScreenviewsToGoogle: ends"));

    // A good address afterwards: the next hit goes out and finishes.
    UserDefaults::setValue(AnalyticsHit::collectorAddressKey(), collector_.address());
    // The same instance sends again once the address is good, so the earlier failure leaves no
    // state that blocks later hits.
    spare.sendScreenviewsToGoogle("Feedback screen");
    EXPECT_TRUE(log.waitFor(QStringLiteral("connectionDidFinishLoading")));
    EXPECT_EQ(collector_.requests().size(), 1);
}
