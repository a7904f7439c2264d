#include "client/pipeline/authorisation/QuorWS1Auth.h"
#include "client/service/soap/KestWSService.h"
#include "client/service/soap/ServiceEndpointChoice.h"
#include "client/service/soap/kestPSWSDL.h"
#include "client/state/ClientState.h"
#include "peers/service/ServiceStandIn.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkSettings.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <utility>

namespace {
const QString kOpen =
    QStringLiteral("<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                   "xmlns:kest=\"http://kest.quorprint.net/\"><soapenv:Body>");
const QString kClose = QStringLiteral("</soapenv:Body></soapenv:Envelope>");

// Counts the calls of a reply operation and keeps the last reply.
struct Received {
    int calls = 0;
    std::optional<SoapReply> reply;
    // The handler captures this, so a Received must outlive the request it is given to; each test
    // keeps it on the stack across waitForReply.
    SoapReplyHandler handler() {
        return [this](const SoapReply& r) {
            ++calls;
            reply = r;
        };
    }
};

QString bodyOf(const QJsonObject& request) {
    return request.value(QStringLiteral("body")).toString();
}

// The text of the first element of that name in an XML document.
QString elementText(const QString& xml, const QString& name) {
    // Streams through the document and returns the first matching element's text with entities
    // decoded; an absent element gives a null QString.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name) {
            return reader.readElementText();
        }
    }
    return QString();
}

// A little more time for a second, wrong call of a reply operation to show itself.
void settle() {
    // The condition never becomes true, so this spins the run loop for the full 200.
    RunLoop::spinUntil([] { return false; }, 200);
}
} // namespace

class SoapServiceTest : public ::testing::Test {
protected:
    SoapServiceTest() = default;
    // Another environment's stand-in than production's over TLS.
    SoapServiceTest(ServiceStandIn::Transport transport, QString environment)
        : standIn{transport}, environment_(std::move(environment)) {}

    void SetUp() override {
        resetClientState();
        QString error;
        ASSERT_TRUE(standIn.start(&error)) << error.toStdString();
        standIn.configureClient();
        BundleConfig::shared().Environment.set(environment_);
        // Called to store the endpoint URL that KestWSService::service() then uses.
        ServiceEndpointChoice::getMainServerUrl(false);
    }
    void TearDown() override { resetClientState(); }

    // Sends generateID with fixed arguments and logging on; only the password varies, and the
    // request is returned so the caller can wait on it.
    std::shared_ptr<SoapRequest> sendGenerateID(Received& received,
                                                const QString& password = QStringLiteral("pw")) {
        auto service = KestWSService::service();
        service->setLogging(true);
        return service->generateID(received.handler(), QStringLiteral("ann@school.edu"), password,
                                   QStringLiteral("2.1.0.45"), QStringLiteral("SCH01"),
                                   QStringLiteral("DEFAULT"), true, QStringLiteral("MAC"),
                                   QStringLiteral("LETTER"), QStringLiteral(""));
    }

    TestEnvironment env;
    ServiceStandIn standIn;

private:
    // Read by SetUp; the second constructor replaces it.
    QString environment_ = QStringLiteral("PROD");
};

TEST_F(SoapServiceTest, EveryOperationArrivesAsTheExactEnvelope) {
    Received generate;
    auto request = sendGenerateID(generate, QStringLiteral("p&ss"));
    ASSERT_TRUE(request->waitForReply());
    ASSERT_EQ(generate.calls, 1);
    ASSERT_TRUE(generate.reply->isText()) << generate.reply->description().toStdString();
    EXPECT_EQ(elementText(generate.reply->text(), QStringLiteral("releaseCode")), "RC1234");

    auto service = KestWSService::service();
    service->setLogging(true);
    Received finalize;
    // The float arguments 20480 and 1.5e6 appear in the envelope in shortest form, as 20480 and
    // 1500000, and the 64-bit file id in full.
    service
        ->finalizeFileUpload(finalize.handler(), QStringLiteral("127.0.0.1"), 20480.0f, 1.5e6f,
                             qint64(8589934593LL), QStringLiteral("RC1234"),
                             QStringLiteral("8589934593.prn.zip"), QStringLiteral("Report"), 3, 2,
                             1, 2, 4, QStringLiteral("ZEPPS3"), QStringLiteral("Letter"))
        ->waitForReply();
    Received report;
    service
        ->reportError(report.handler(), -5, QStringLiteral("Program Version 2.1: Error x"),
                      QStringLiteral(""), QStringLiteral(""))
        ->waitForReply();
    Received servers;
    service->loadPrintServersList(servers.handler(), QStringLiteral("secret"))->waitForReply();

    // The print server proxy takes its URL from pSIPs only when getPrintServerUrl runs, so that
    // call comes before kestPSWSDL::service().
    AuthReply::shared().pSIPs.set(QStringLiteral("127.0.0.1"));
    ServiceEndpointChoice::getPrintServerUrl();
    auto printServer = kestPSWSDL::service();
    printServer->setLogging(true);
    Received ps;
    printServer
        ->finalizePSFileUpload(ps.handler(), 20480.25f, QStringLiteral("1001.prn.zip"),
                               QStringLiteral(""), QStringLiteral(""))
        ->waitForReply();
    // Each of the four later calls must have exactly one text reply whose return element holds
    // true.
    for (const Received* r : {&finalize, &report, &servers, &ps}) {
        ASSERT_EQ(r->calls, 1);
        ASSERT_TRUE(r->reply->isText()) << r->reply->description().toStdString();
        EXPECT_EQ(elementText(r->reply->text(), QStringLiteral("return")), "true");
    }

    const QList<QJsonObject> requests = standIn.requests();
    // Requests are recorded in send order, so index i matches the i-th call above.
    ASSERT_EQ(requests.size(), 5);
    // Each expected body is the whole envelope: bools are 1, the password's ampersand is escaped,
    // and empty strings become empty element pairs.
    const QString expected[] = {
        kOpen +
            "<kest:generateID><username>ann@school.edu</username><password>p&amp;ss</password>"
            "<version>2.1.0.45</version><locationID>SCH01</locationID>"
            "<sublocationID>DEFAULT</sublocationID><isLab>1</isLab><userOS>MAC</userOS>"
            "<reserved1>LETTER</reserved1><reserved2></reserved2></kest:generateID>" +
            kClose,
        kOpen +
            "<kest:finalizeFileUpload><uploadedToServer>127.0.0.1</uploadedToServer>"
            "<size>20480</size><sizeBeforeCompression>1500000</sizeBeforeCompression>"
            "<fileID>8589934593</fileID><releaseCode>RC1234</releaseCode>"
            "<filename>8589934593.prn.zip</filename><originalFileName>Report</originalFileName>"
            "<pagesprinted>3</pagesprinted><color>2</color><duplex>1</duplex>"
            "<numcopies>2</numcopies><uploadSeconds>4</uploadSeconds>"
            "<reserved1>ZEPPS3</reserved1><reserved2>Letter</reserved2>"
            "</kest:finalizeFileUpload>" +
            kClose,
        kOpen +
            "<reportError><fileId>-5</fileId><message>Program Version 2.1: Error x</message>"
            "<reserved1></reserved1><reserved2></reserved2></reportError>" +
            kClose,
        kOpen + "<loadPrintServersList><credentials>secret</credentials></loadPrintServersList>" +
            kClose,
        kOpen +
            "<finalizePSFileUpload><size>20480.25</size><filename>1001.prn.zip</filename>"
            "<reserved1></reserved1><reserved2></reserved2></finalizePSFileUpload>" +
            kClose,
    };
    // The four main service calls go to the path of the production URL; the print server call goes
    // to its own script path.
    const QString paths[] = {"/KEST-WS/KestWSService?wsdl", "/KEST-WS/KestWSService?wsdl",
                             "/KEST-WS/KestWSService?wsdl", "/KEST-WS/KestWSService?wsdl",
                             "/ps/kest2ps.php"};
    for (int i = 0; i < 5; ++i) {
        const QJsonObject& r = requests.at(i);
        EXPECT_EQ(bodyOf(r), expected[i]) << i;
        EXPECT_EQ(r.value("method").toString(), "POST");
        EXPECT_EQ(r.value("path").toString(), paths[i]);
        EXPECT_TRUE(r.value("wellFormed").toBool()) << i;
        EXPECT_EQ(ServiceStandIn::header(r, "Content-Type"), "text/xml; charset=utf-8");
        const QString action = ServiceStandIn::header(r, "SOAPAction");
        ASSERT_FALSE(action.isNull()) << "no SOAPAction header in request " << i;
        // Only the print server call carries a SOAPAction value; the main service calls must send
        // the header empty, and the isNull check above tells empty from absent.
        EXPECT_EQ(action, i == 4 ? QStringLiteral("urn:kestPSWSDL#finalizePSFileUpload")
                                 : QStringLiteral(""));
    }
}

// The log goes out with the support mail: no request or reply of the job's road writes a
// password or a release code into it.
TEST_F(SoapServiceTest, TheLogHoldsNoPasswordOrReleaseCodeOfARequestOrReply) {
    LogCapture log;
    Received generate;
    // The password contains an ampersand, so it is escaped in the envelope; the log must not hold
    // even its leading letters.
    ASSERT_TRUE(sendGenerateID(generate, QStringLiteral("Sesame&42"))->waitForReply());
    ASSERT_TRUE(generate.reply && generate.reply->isText());
    ASSERT_EQ(elementText(generate.reply->text(), QStringLiteral("releaseCode")), "RC1234");
    auto service = KestWSService::service();
    service->setLogging(true);
    Received finalize;
    service
        ->finalizeFileUpload(finalize.handler(), QStringLiteral("127.0.0.1"), 20480.0f, 1.5e6f,
                             qint64(1001), QStringLiteral("RC1234"), QStringLiteral("1001.prn.zip"),
                             QStringLiteral("Report"), 3, 2, 1, 2, 4, QStringLiteral("ZEPPS3"),
                             QStringLiteral("Letter"))
        ->waitForReply();
    ASSERT_EQ(finalize.calls, 1);

    const QString text = log.text();
    // Finding finalizeFileUpload in the log shows logging was on, so the missing secrets were
    // masked, not simply left unlogged.
    ASSERT_TRUE(text.contains(QStringLiteral("finalizeFileUpload")));
    EXPECT_FALSE(text.contains(QStringLiteral("RC1234"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Sesame"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<releaseCode>********</releaseCode>")))
        << text.toStdString();
}

TEST_F(SoapServiceTest, TitleWithMarkupArrivesAsText) {
    // The title closes the originalFileName element and opens another in its own text; the request
    // must still parse and carry it as plain text.
    const QString title = QStringLiteral("Q&A <draft> \"v2\" </originalFileName><x>");
    auto service = KestWSService::service();
    Received received;
    service
        ->finalizeFileUpload(received.handler(), QStringLiteral("ps1"), 1.0f, 2.0f, 7,
                             QStringLiteral("R"), QStringLiteral("7.prn.zip"), title, 1, 1, 0, 1, 0,
                             QStringLiteral("ZEPPS3"), QStringLiteral("A4"))
        ->waitForReply();
    ASSERT_EQ(received.calls, 1);
    // requestsFor filters the recorded requests by operation, and value(0) gives an empty object
    // if none arrived.
    const QJsonObject request = standIn.requestsFor("finalizeFileUpload").value(0);
    EXPECT_TRUE(request.value("wellFormed").toBool());
    EXPECT_EQ(elementText(bodyOf(request), QStringLiteral("originalFileName")), title);
    // No element x exists in the received body, because the title's markup was escaped.
    EXPECT_EQ(elementText(bodyOf(request), QStringLiteral("x")), QString());
}

TEST_F(SoapServiceTest, FaultsAndErrorsReachTheReplyOperationOnce) {
    // The time-out of 0.5 lies between the two delays of 0.1 and 2, so one delayed case succeeds
    // and the other times out.
    UserDefaults::setValue(QString::fromLatin1(NetworkSettings::kSoapTimeoutKey), 0.5);
    struct Case {
        const char* name;
        QJsonObject plan;
        std::function<void(const SoapReply&)> check;
    };
    const Case cases[] = {
        {"fault", QJsonObject{{"mode", "fault"}, {"faultstring", "Database down"}},
         [](const SoapReply& r) {
             ASSERT_TRUE(r.isFault());
             EXPECT_EQ(r.fault().faultString, "Database down");
             EXPECT_EQ(r.fault().faultCode, "soap:Server");
         }},
        {"notxml", QJsonObject{{"mode", "notxml"}},
         [](const SoapReply& r) {
             ASSERT_TRUE(r.isError());
             EXPECT_EQ(r.error().code, SoapError::Code::NotXml);
         }},
        {"status", QJsonObject{{"mode", "status"}, {"status", 503}},
         [](const SoapReply& r) {
             ASSERT_TRUE(r.isError());
             EXPECT_EQ(r.error().code, SoapError::Code::HttpStatus);
             EXPECT_EQ(r.error().httpStatus, 503);
         }},
        {"noanswer", QJsonObject{{"mode", "noanswer"}},
         [](const SoapReply& r) {
             ASSERT_TRUE(r.isError());
             EXPECT_EQ(r.error().code, SoapError::Code::TimedOut);
         }},
        {"delay beyond the time-out", QJsonObject{{"delay", 2}},
         [](const SoapReply& r) {
             ASSERT_TRUE(r.isError());
             EXPECT_EQ(r.error().code, SoapError::Code::TimedOut);
         }},
        {"delay within the time-out", QJsonObject{{"delay", 0.1}},
         [](const SoapReply& r) { EXPECT_TRUE(r.isText()); }},
        {"refused user", QJsonObject{{"mode", "refused"}},
         [](const SoapReply& r) {
             // A refused user still arrives as a normal text reply; only its valid element says
             // false.
             ASSERT_TRUE(r.isText());
             EXPECT_EQ(elementText(r.text(), QStringLiteral("valid")), "false");
         }},
        {"several print servers", QJsonObject{{"pSIPs", "10.0.0.1^10.0.0.2"}},
         [](const SoapReply& r) {
             ASSERT_TRUE(r.isText());
             EXPECT_EQ(elementText(r.text(), QStringLiteral("pSIPs")), "10.0.0.1^10.0.0.2");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.setReply(QStringLiteral("generateID"), c.plan);
        Received received;
        auto request = sendGenerateID(received);
        // waitForReply returns true for faults and errors too, since the handler received a reply
        // of some kind.
        EXPECT_TRUE(request->waitForReply());
        // settle leaves time for a wrong second handler call, such as a delayed answer arriving
        // after the time-out.
        settle();
        ASSERT_EQ(received.calls, 1);
        EXPECT_TRUE(request->isFinished());
        // An ASSERT inside a check lambda returns only from that lambda, not from the test.
        c.check(*received.reply);
    }
}

TEST_F(SoapServiceTest, RepliesAreDecodedOnceByTheirCharset) {
    const QString body = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<r><return><releaseCode>caf\u00e9</releaseCode><valid>true</valid></return></r>"
        "</soap:Body></soap:Envelope>");
    struct Case {
        const char* name;
        const char* encoding;
        const char* contentType;
    } cases[] = {
        // UTF-8 as the header says, whatever the declaration claims.
        {"header charset UTF-8", "utf-8", "text/xml; charset=utf-8"},
        {"header charset ISO-8859-1", "latin-1", "text/xml; charset=ISO-8859-1"},
        {"declaration only", "latin-1", "text/xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "raw"},
                                                                   {"body", body},
                                                                   {"encoding", c.encoding},
                                                                   {"contentType", c.contentType}});
        Received received;
        auto request = sendGenerateID(received);
        ASSERT_TRUE(request->waitForReply());
        ASSERT_TRUE(received.reply && received.reply->isText());
        // The release code is cleared so the check below cannot pass on a value left from an
        // earlier case.
        AuthReply::shared().releaseCode.set(QString());
        QuorWS1Auth reader;
        // QuorWS1Auth reads the reply text into AuthReply, and the é must come out decoded exactly
        // once wherever the charset was given.
        ASSERT_TRUE(reader.parsevalues(received.reply->text()));
        EXPECT_EQ(AuthReply::shared().releaseCode.get(), QStringLiteral("caf\u00e9"));
    }
}

TEST_F(SoapServiceTest, RepliesPastTheSizeLimitEndAsAnError) {
    UserDefaults::setValue(QString::fromLatin1(NetworkSettings::kSoapReplyMaxBytesKey), 100000);
    const QString open = QStringLiteral("<r><return>");
    const QString close = QStringLiteral("</return></r>");
    // "&amp;" is five characters, so 1000 repeats give about 5000 bytes, under the 100000 limit,
    // while 100000 repeats give about 500000, over it.
    for (const int repeat : {1000, 100000}) {
        SCOPED_TRACE(repeat);
        standIn.setReply(
            QStringLiteral("generateID"),
            QJsonObject{{"mode", "raw"},
                        {"body", open + QStringLiteral("&amp;").repeated(repeat) + close}});
        Received received;
        auto request = sendGenerateID(received);
        ASSERT_TRUE(request->waitForReply());
        ASSERT_TRUE(received.reply.has_value());
        if (repeat == 1000) {
            EXPECT_TRUE(received.reply->isText());
        } else {
            ASSERT_TRUE(received.reply->isError());
            EXPECT_EQ(received.reply->error().code, SoapError::Code::TooLarge);
            // The error reason names the setting, so the limit to raise can be found from the
            // message.
            EXPECT_TRUE(received.reply->error().reason.contains("soapReplyMaxBytes"));
        }
    }
    // The limit setting is removed at the end of the test.
    UserDefaults::remove(QString::fromLatin1(NetworkSettings::kSoapReplyMaxBytesKey));
}

TEST_F(SoapServiceTest, UnreachableEndpointsAndRefusedCertificatesEndAsErrors) {
    // No usable URL: the error arrives before send returns, and nothing is sent.
    AuthReply::shared().pSIPs.set(QStringLiteral("10.0.0.1^10.0.0.2"));
    // The caret-separated text makes an unusable URL, as EndpointTest showed.
    ServiceEndpointChoice::getPrintServerUrl();
    Received badUrl;
    auto request = kestPSWSDL::service()->finalizePSFileUpload(
        badUrl.handler(), 1.0f, QStringLiteral("1.prn.zip"), QStringLiteral(""),
        QStringLiteral(""));
    // The request is already finished, and its handler already called once, without any wait.
    EXPECT_TRUE(request->isFinished());
    ASSERT_EQ(badUrl.calls, 1);
    EXPECT_EQ(badUrl.reply->error().code, SoapError::Code::InvalidUrl);

    // Without the test CA the stand-in's certificate is not trusted.
    UserDefaults::setValue(QString::fromLatin1(NetworkSettings::kCaFileKey), QString());
    Received untrusted;
    sendGenerateID(untrusted)->waitForReply();
    ASSERT_EQ(untrusted.calls, 1);
    ASSERT_TRUE(untrusted.reply->isError());
    EXPECT_EQ(untrusted.reply->error().code, SoapError::Code::ConnectionFailed);

    // Nobody listening any more.
    standIn.configureClient();
    standIn.stop();
    Received refused;
    sendGenerateID(refused)->waitForReply();
    settle();
    ASSERT_EQ(refused.calls, 1);
    EXPECT_EQ(refused.reply->error().code, SoapError::Code::ConnectionFailed);
    // No request from any of the three cases was recorded.
    EXPECT_TRUE(standIn.requests().isEmpty());
}

TEST_F(SoapServiceTest, PlainThreadsWaitForRepliesAndNestCalls) {
    // As a job's pipeline does: a thread without an event loop sends, waits, and inside the
    // reply operation sends the next call and waits again.
    AuthReply::shared().pSIPs.set(QStringLiteral("127.0.0.1"));
    std::thread::id handlerThread;
    std::thread::id innerThread;
    int outerCalls = 0;
    int innerCalls = 0;
    // The worker thread has no event loop of its own, so its waitForReply must carry the reply
    // through to the handler.
    std::thread worker([&] {
        auto service = KestWSService::service();
        auto request = service->generateID(
            [&](const SoapReply& reply) {
                ++outerCalls;
                handlerThread = std::this_thread::get_id();
                // Inside the outer handler the print server URL is recomputed and a second request
                // is sent and waited for, nesting one wait inside another.
                ServiceEndpointChoice::getPrintServerUrl();
                kestPSWSDL::service()
                    ->finalizePSFileUpload(
                        [&](const SoapReply& inner) {
                            ++innerCalls;
                            innerThread = std::this_thread::get_id();
                            EXPECT_TRUE(inner.isText());
                        },
                        10.0f, QStringLiteral("1001.prn.zip"), QStringLiteral(""),
                        QStringLiteral(""))
                    ->waitForReply();
            },
            QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("1"), QStringLiteral("S"),
            QStringLiteral("DEFAULT"), false, QStringLiteral("MAC"), QStringLiteral("LETTER"),
            QStringLiteral(""));
        request->waitForReply();
        // Both handlers ran on the worker thread, not on the main thread or any other thread.
        EXPECT_EQ(handlerThread, std::this_thread::get_id());
        EXPECT_EQ(innerThread, std::this_thread::get_id());
    });
    // The worker is joined before the counts are checked, since its lambda writes them by
    // reference.
    worker.join();
    EXPECT_EQ(outerCalls, 1);
    EXPECT_EQ(innerCalls, 1);
    ASSERT_EQ(standIn.requests().size(), 2);
    // The false isLab argument is written as 0.
    EXPECT_TRUE(bodyOf(standIn.requests().at(0)).contains("<isLab>0</isLab>"));
}

TEST_F(SoapServiceTest, FireAndForgetCallsAreSentAndAnsweredWithoutAWait) {
    // As reportError is called: the request is dropped at once and nobody waits for it.
    int calls = 0;
    // The returned request is discarded at once.
    KestWSService::service()->reportError([&](const SoapReply&) { ++calls; }, 4,
                                          QStringLiteral("m"), QStringLiteral(""),
                                          QStringLiteral(""));
    ASSERT_TRUE(standIn.waitForRequests(1));
    // The main thread spins the run loop until the handler has run, up to 5000.
    RunLoop::spinUntil([&] { return calls > 0; }, 5000);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(standIn.requestsFor("reportError").size(), 1);
}

TEST_F(SoapServiceTest, AnErrorRaisedByTheReplyOperationReachesTheWaitingCaller) {
    auto service = KestWSService::service();
    // This handler always throws.
    auto request =
        service->reportError([](const SoapReply&) { throw std::runtime_error("handler failed"); },
                             1, QStringLiteral("m"), QStringLiteral(""), QStringLiteral(""));
    // The exception thrown in the handler comes out of waitForReply, and the request still counts
    // as finished.
    EXPECT_THROW(request->waitForReply(), std::runtime_error);
    EXPECT_TRUE(request->isFinished());
}

// The DEV environment's plain stand-in, with the tests' permission for plain http.
class SoapServicePlainTest : public SoapServiceTest {
protected:
    SoapServicePlainTest()
        : SoapServiceTest(ServiceStandIn::Transport::Plain, QStringLiteral("DEV")) {}
};

TEST_F(SoapServicePlainTest, DevelopmentEnvironmentUsesPlainHttpOnItsPort) {
    EXPECT_EQ(ServiceEndpointChoice::getMainServerUrl(true),
              QStringLiteral("http://localhost:%1/").arg(standIn.port()));
    Received received;
    KestWSService::service()
        ->reportError(received.handler(), 3, QStringLiteral("m"), QStringLiteral(""),
                      QStringLiteral(""))
        ->waitForReply();
    ASSERT_EQ(received.calls, 1);
    EXPECT_TRUE(received.reply->isText()) << received.reply->description().toStdString();
    ASSERT_EQ(standIn.requests().size(), 1);
    // DEV requests go to the root path.
    EXPECT_EQ(standIn.requests().at(0).value("path").toString(), "/");
}

TEST_F(SoapServicePlainTest, APasswordIsNotSentOverPlainHttpOutsideTheTestsSetting) {
    // Turning off the plain-http permission and recomputing the URL makes this password-bearing
    // call fail before anything is sent.
    UserDefaults::setValue(QString::fromLatin1(NetworkSettings::kPlainHttpKey), false);
    ServiceEndpointChoice::getMainServerUrl(false);
    Received received;
    auto service = KestWSService::service();
    service
        ->generateID(received.handler(), QStringLiteral("ann@school.edu"),
                     QStringLiteral("demo password"), QStringLiteral("2.1.0.45"),
                     QStringLiteral("SCH01"), QStringLiteral("DEFAULT"), false,
                     QStringLiteral("MAC"), QStringLiteral("LETTER"), QStringLiteral(""))
        ->waitForReply();
    ASSERT_EQ(received.calls, 1);
    ASSERT_TRUE(received.reply->isError());
    EXPECT_EQ(received.reply->error().code, SoapError::Code::PlainHttp);
    EXPECT_TRUE(received.reply->error().reason.contains("plain http"));
    settle();
    EXPECT_TRUE(standIn.requests().isEmpty());
}

TEST_F(SoapServiceTest, ValuesXmlCannotCarryAreRefusedWithAClearReason) {
    // Each case names the character the error reason must mention, as a U+ code.
    struct Case {
        const char* name;
        QString userName;
        QString password;
        const char* character;
    } cases[] = {
        {"a control character in the password", QStringLiteral("ann@school.edu"),
         QStringLiteral("pa") + QChar(0x01) + QStringLiteral("ss"), "U+0001"},
        {"an escape in the password", QStringLiteral("ann@school.edu"),
         QString(QChar(0x1B)) + QStringLiteral("[0m"), "U+001B"},
        {"U+FFFE in the user name", QStringLiteral("ann") + QChar(0xFFFE) + QStringLiteral("@x"),
         QStringLiteral("pw"), "U+FFFE"},
        {"a lone surrogate", QStringLiteral("ann@school.edu"), QString(QChar(0xD800)), "U+D800"},
    };
    // Each value holds a character XML 1.0 cannot carry, a C0 control other than tab, line feed or
    // carriage return, U+FFFE or a lone surrogate, so writing the envelope fails with Unwritable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Received received;
        auto service = KestWSService::service();
        service
            ->generateID(received.handler(), c.userName, c.password, QStringLiteral("2.1.0.45"),
                         QStringLiteral("SCH01"), QStringLiteral("DEFAULT"), true,
                         QStringLiteral("MAC"), QStringLiteral("LETTER"), QStringLiteral(""))
            ->waitForReply();
        ASSERT_EQ(received.calls, 1);
        ASSERT_TRUE(received.reply->isError());
        EXPECT_EQ(received.reply->error().code, SoapError::Code::Unwritable);
        EXPECT_TRUE(received.reply->error().reason.contains(QLatin1String(c.character)))
            << received.reply->error().reason.toStdString();
    }
    settle();
    EXPECT_TRUE(standIn.requests().isEmpty());

    // Tabs, line feeds and carriage returns are XML's own: they arrive unchanged.
    const QString spaced = QStringLiteral("a\tb\nc\rd");
    Received received;
    // sendGenerateID puts the spaced text in the password field.
    sendGenerateID(received, spaced)->waitForReply();
    ASSERT_EQ(standIn.requests().size(), 1);
    EXPECT_EQ(elementText(bodyOf(standIn.requests().at(0)), QStringLiteral("password")), spaced);
}
