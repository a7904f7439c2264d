/*
 * Checks how SOAP request text is built, how it is masked for logging, and how service endpoints
 * are chosen. SoapEnvelopeWriter is fed parameter lists, header and body dictionaries,
 * self-serializing objects and raw body text. Its envelopes are compared as whole strings, so any
 * change of attribute order or spacing fails them. SoapRequest::maskedForLog is given request and
 * reply fragments to show which element contents it replaces with asterisks. EndpointTest resets
 * client state around each test because the chosen environment and URLs sit in shared singletons
 * that the service proxies read.
 */
#include "client/service/ServiceSettings.h"
#include "client/service/soap/KestWSService.h"
#include "client/service/soap/ServiceEndpointChoice.h"
#include "client/service/soap/SoapEnvelopeWriter.h"
#include "client/service/soap/SoapServiceRegistry.h"
#include "client/service/soap/kestPSWSDL.h"
#include "client/state/ClientState.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/SoapRequest.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
// The fixed envelope head shared by the expected strings: it declares the envelope and service
// namespaces and opens the body, with no header element.
const QString kOpen =
    QStringLiteral("<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                   "xmlns:kest=\"http://kest.quorprint.net/\"><soapenv:Body>");
const QString kClose = QStringLiteral("</soapenv:Body></soapenv:Envelope>");

// A minimal SoapSerializable that writes its own element, used to show that the writer defers to
// an object's serialize instead of walking its fields; the no-argument form supplies the default
// name "thing".
class SelfWriting : public SoapSerializable {
public:
    QString serialize() const override { return serialize(QStringLiteral("thing")); }
    QString serialize(const QString& name) const override {
        return QStringLiteral("<%1 own=\"yes\"/>").arg(name);
    }
};
} // namespace

TEST(SoapEnvelopeWriter, WritesTheFixedEnvelopeAroundParametersInOrder) {
    // The second argument does not appear anywhere in the output.
    const QString envelope = SoapEnvelopeWriter::createEnvelope(
        QStringLiteral("kest:generateID"), QStringLiteral("ignored"),
        QList<SoapParameter>{{QStringLiteral("username"), QStringLiteral("a@b.edu")},
                             {QStringLiteral("isLab"), true},
                             {QStringLiteral("off"), false},
                             {QStringLiteral("count"), qint32(-7)},
                             {QStringLiteral("fileID"), qint64(9007199254740993LL)},
                             {QStringLiteral("size"), 1234.5f},
                             {QStringLiteral("missing"), QString()},
                             {QStringLiteral("nil"), SoapNil{}},
                             {QStringLiteral("empty"), QStringLiteral("")}});
    // Bools become 1 and 0, a null QString and SoapNil both become self-closing xsi:nil elements,
    // an empty non-null string becomes an empty element pair, and parameters keep list order.
    EXPECT_EQ(envelope,
              kOpen +
                  "<kest:generateID><username>a@b.edu</username><isLab>1</isLab><off>0</off>"
                  "<count>-7</count><fileID>9007199254740993</fileID><size>1234.5</size>"
                  "<missing xsi:nil=\"true\"/><nil xsi:nil=\"true\"/><empty></empty>"
                  "</kest:generateID>" +
                  kClose);
}

TEST(SoapEnvelopeWriter, EscapesEveryValueSoNoneCanAddMarkup) {
    EXPECT_EQ(SoapEnvelopeWriter::escaped(QStringLiteral("a&b<c>d\"e'f")),
              QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&apos;f"));
    // The message closes its own element in its text; after escaping, it stays inside the single
    // message element.
    const QString envelope = SoapEnvelopeWriter::createEnvelope(
        QStringLiteral("reportError"), QString(),
        QList<SoapParameter>{
            {QStringLiteral("message"), QStringLiteral("</message><evil>1</evil>&")}});
    EXPECT_EQ(envelope, kOpen +
                            "<reportError><message>&lt;/message&gt;&lt;evil&gt;1&lt;/evil&gt;"
                            "&amp;</message></reportError>" +
                            kClose);
}

TEST(SoapEnvelopeWriter, FloatsTakeTheirShortestForm) {
    // 16777217 has no float representation and becomes 16777216 on conversion; 1e20 switches to
    // exponent form while 3e8 still prints all its digits.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0"},         {1.0f, "1"},   {123456.0f, "123456"}, {16777217.0f, "16777216"},
        {3e8f, "300000000"}, {0.1f, "0.1"}, {1234.56f, "1234.56"}, {-2.5f, "-2.5"},
        {1e20f, "1e+20"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(SoapEnvelopeWriter::floatText(value), QString::fromLatin1(text)) << text;
    }
}

TEST(SoapEnvelopeWriter, OtherFormsHeadersDictionariesAndObjects) {
    // The header holds four value kinds: a nested dictionary whose "@" key becomes an attribute of
    // its element, a SoapLiteral written raw, SoapNil, and an integer.
    SoapDictionary headers{
        {{QStringLiteral("Auth"), SoapDictionary{{{QStringLiteral("@id"), QStringLiteral("x\"y")},
                                                  {QStringLiteral("user"), QStringLiteral("u&")}}}},
         {QStringLiteral("Raw"), SoapLiteral{QStringLiteral("<raw/>")}},
         {QStringLiteral("None"), SoapNil{}},
         {QStringLiteral("Plain"), qint32(3)}}};
    // Body text given as a string goes in unescaped between the method tags, and the header comes
    // before the body; because the head then differs from kOpen, it is spelled out.
    EXPECT_EQ(SoapEnvelopeWriter::createEnvelope(QStringLiteral("m"), QString(),
                                                 QStringLiteral("<p>1</p>"), headers),
              QStringLiteral("<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/"
                             "envelope/\" xmlns:kest=\"http://kest.quorprint.net/\">"
                             "<soapenv:Header><Auth id=\"x&quot;y\"><user>u&amp;</user></Auth>"
                             "<raw/><None xsi:nil=\"true\"/><Plain>3</Plain></soapenv:Header>"
                             "<soapenv:Body><m><p>1</p></m>") +
                  kClose);
    // An empty header dictionary writes no header element.
    EXPECT_EQ(SoapEnvelopeWriter::createEnvelope(QStringLiteral("m"), QString(), QString(),
                                                 SoapDictionary{}),
              kOpen + "<m></m>" + kClose);

    // A dictionary used as the parameter set writes each entry as a child of the method element,
    // with a QByteArray value written as Base64.
    const SoapDictionary keyed{{{QStringLiteral("a"), QStringLiteral("1")},
                                {QStringLiteral("b"), SoapNil{}},
                                {QStringLiteral("c"), QByteArray("hi")}}};
    EXPECT_EQ(SoapEnvelopeWriter::createEnvelope(QStringLiteral("m"), QString(), keyed),
              kOpen + "<m><a>1</a><b xsi:nil=\"true\"/><c>aGk=</c></m>" + kClose);

    // An object value is a SoapValue::Object holding a shared pointer to a const SoapSerializable.
    const SoapValue object(SoapValue::Object(std::make_shared<const SelfWriting>()));
    // createEnvelopeOfAction nests a wrapper element inside the action element and the object's
    // element inside the wrapper, using the object's default name.
    EXPECT_EQ(SoapEnvelopeWriter::createEnvelopeOfAction(QStringLiteral("wrap"),
                                                         QStringLiteral("act"), QString(), object),
              kOpen + "<act><wrap><thing own=\"yes\"/></wrap></act>" + kClose);
    // Passing a name selects the object's named serialize form.
    EXPECT_EQ(SoapEnvelopeWriter::serialize(object, QStringLiteral("named")),
              QStringLiteral("<named own=\"yes\"/>"));
    // SoapStruct fields are written in order, with the same value forms as parameters, so the bool
    // becomes 1.
    const SoapStruct structure{{{QStringLiteral("x"), qint32(1)}, {QStringLiteral("y"), true}}};
    EXPECT_EQ(SoapEnvelopeWriter::serialize(structure, QStringLiteral("s")),
              QStringLiteral("<s><x>1</x><y>1</y></s>"));
    // A UTC QDateTime is written in ISO form with milliseconds and a Z suffix.
    EXPECT_EQ(
        SoapEnvelopeWriter::serialize(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)),
        QStringLiteral("2026-01-02T03:04:05.006Z"));
}

TEST(SoapRequest, LogFormHidesPasswordsAndCredentials) {
    const QString envelope =
        kOpen +
        "<kest:generateID><username>u</username><password>s&amp;cret</password>"
        "<kest:credentials a=\"1\">c</kest:credentials></kest:generateID>" +
        kClose;
    // Masking works on the escaped text, so "s&amp;cret" is replaced whole; an element with a
    // prefix and attributes keeps its start tag and only its content changes, and other elements
    // are untouched.
    const QString masked = SoapRequest::maskedForLog(envelope);
    EXPECT_FALSE(masked.contains(QStringLiteral("cret")));
    EXPECT_TRUE(masked.contains(QStringLiteral("<password>********</password>")));
    EXPECT_TRUE(
        masked.contains(QStringLiteral("<kest:credentials a=\"1\">********</kest:credentials>")));
    EXPECT_TRUE(masked.contains(QStringLiteral("<username>u</username>")));
}

// Release codes are masked like passwords, also when they appear as entity-escaped markup inside
// another value; the last case shows an element name must match whole, not as a prefix.
TEST(SoapRequest, LogFormHidesReleaseCodesAsElementsAndEscapedInAValue) {
    const struct {
        const char* name;
        const char* text;
        const char* shown;
    } cases[] = {
        {"request", "<kest:finalizeFileUpload><fileID>7</fileID><releaseCode>RC77</releaseCode>",
         "<kest:finalizeFileUpload><fileID>7</fileID><releaseCode>********</releaseCode>"},
        {"reply element with a prefix", "<ns:releaseCode a=\"1\">RC77</ns:releaseCode>",
         "<ns:releaseCode a=\"1\">********</ns:releaseCode>"},
        {"escaped in a value", "<return>&lt;releaseCode&gt;RC77&lt;/releaseCode&gt;</return>",
         "<return>&lt;releaseCode&gt;********&lt;/releaseCode&gt;</return>"},
        {"escaped password", "<r>&lt;password&gt;RC77&lt;/password&gt;</r>",
         "<r>&lt;password&gt;********&lt;/password&gt;</r>"},
        {"a longer element name is left", "<releaseCodes>3</releaseCodes>",
         "<releaseCodes>3</releaseCodes>"},
    };
    // SCOPED_TRACE labels any failure in this loop body with the case name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SoapRequest::maskedForLog(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown));
    }
}

// Resets shared client state before and after each test so environment choices and endpoint URLs
// do not carry over between tests.
class EndpointTest : public ::testing::Test {
protected:
    void SetUp() override { resetClientState(); }
    void TearDown() override { resetClientState(); }
    TestEnvironment env;
};

TEST_F(EndpointTest, EnvironmentNumbersAndTheEndpointTable) {
    struct Case {
        const char* environment;
        bool dr;
        int number;
        const char* url;
    };
    // Each row gives the environment text, the dr flag, the expected environment number and the
    // URL. Lowercase names, empty and null all give 2, the same as PROD, while TEST in capitals
    // gives 3; dr changes the URL only for TEST.
    const Case cases[] = {
        {"PROD", false, 2, "https://ws.quorprint.net/KEST-WS/KestWSService?wsdl"},
        {"PROD", true, 2, "https://ws.quorprint.net/KEST-WS/KestWSService?wsdl"},
        {"prod", false, 2, "https://ws.quorprint.net/KEST-WS/KestWSService?wsdl"},
        {"", false, 2, "https://ws.quorprint.net/KEST-WS/KestWSService?wsdl"},
        {nullptr, true, 2, "https://ws.quorprint.net/KEST-WS/KestWSService?wsdl"},
        {"test", true, 2, "https://ws.quorprint.net/KEST-WS/KestWSService?wsdl"},
        {"STAGING", false, 1, "https://ws-staging.quorprint.net/KEST-WS/KestWSService?wsdl"},
        {"STAGING", true, 1, "https://ws-staging.quorprint.net/KEST-WS/KestWSService?wsdl"},
        {"TEST", false, 3, "https://ws-prestaging.quorprint.net/"},
        {"TEST", true, 3, "https://ws-prestaging-dr.quorprint.net/"},
        {"DEV", false, 0, "http://localhost:8080/"},
        {"DEV", true, 0, "http://localhost:8080/"},
    };
    for (const Case& c : cases) {
        // A null char pointer becomes a null QString, so the null and empty rows are distinct
        // inputs.
        BundleConfig::shared().Environment.set(c.environment ? QString::fromLatin1(c.environment)
                                                             : QString());
        EXPECT_EQ(ServiceEndpointChoice::getEnvironmentfromLocaxml(), c.number) << c.environment;
        // getMainServerUrl also stores its result in ServiceEndpoints::shared().serverUrl, which
        // the next check reads.
        EXPECT_EQ(ServiceEndpointChoice::getMainServerUrl(c.dr), QString::fromLatin1(c.url))
            << c.environment << " dr " << c.dr;
        EXPECT_EQ(ServiceEndpoints::shared().serverUrl.get(), QString::fromLatin1(c.url));
        // A proxy takes the endpoint chosen last.
        EXPECT_EQ(KestWSService::service()->serviceUrl(), QString::fromLatin1(c.url));
    }
}

TEST_F(EndpointTest, HostsAndPortsAreSettings) {
    // Settings override the production host with a port, the alternative host used for TEST with
    // dr, and the DEV port, while each URL keeps its fixed path.
    UserDefaults::setValue(QString::fromLatin1(ServiceSettings::kProductionHostKey),
                           QStringLiteral("127.0.0.1:4443"));
    UserDefaults::setValue(QString::fromLatin1(ServiceSettings::kPreStagingAltHostKey),
                           QStringLiteral("alt.example.test"));
    // The port is stored as an integer, not as text.
    UserDefaults::setValue(QString::fromLatin1(ServiceSettings::kDevelopmentPortKey), 18080);
    EXPECT_EQ(ServiceEndpointChoice::serviceUrl(ServiceEndpointChoice::PROD, false),
              QStringLiteral("https://127.0.0.1:4443/KEST-WS/KestWSService?wsdl"));
    EXPECT_EQ(ServiceEndpointChoice::serviceUrl(ServiceEndpointChoice::TEST, true),
              QStringLiteral("https://alt.example.test/"));
    EXPECT_EQ(ServiceEndpointChoice::serviceUrl(ServiceEndpointChoice::DEV, false),
              QStringLiteral("http://localhost:18080/"));
}

TEST_F(EndpointTest, PrintServerEndpointTakesThePrintServerTextWhole) {
    AuthReply::shared().pSIPs.set(QStringLiteral("ps1.quorprint.net"));
    EXPECT_EQ(ServiceEndpointChoice::getPrintServerUrl(),
              QStringLiteral("https://ps1.quorprint.net/ps/kest2ps.php"));
    // The caret-separated text is not split: the whole value becomes the host, giving a URL that
    // the service tests show is refused as invalid.
    AuthReply::shared().pSIPs.set(QStringLiteral("10.0.0.1^10.0.0.2"));
    EXPECT_EQ(ServiceEndpointChoice::getPrintServerUrl(),
              QStringLiteral("https://10.0.0.1^10.0.0.2/ps/kest2ps.php"));
    EXPECT_EQ(ServiceEndpoints::shared().psServerUrl.get(),
              QStringLiteral("https://10.0.0.1^10.0.0.2/ps/kest2ps.php"));
    EXPECT_EQ(kestPSWSDL::service()->serviceUrl(),
              QStringLiteral("https://10.0.0.1^10.0.0.2/ps/kest2ps.php"));
    // The print server proxy's namespace does not depend on its URL.
    EXPECT_EQ(kestPSWSDL::service()->namespace1(), QStringLiteral("urn:kestPSWSDL"));
    // The port setting applies to the next URL computed; the earlier ones had no port.
    UserDefaults::setValue(QString::fromLatin1(ServiceSettings::kPrintServerPortKey), 8443);
    AuthReply::shared().pSIPs.set(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ServiceEndpointChoice::getPrintServerUrl(),
              QStringLiteral("https://127.0.0.1:8443/ps/kest2ps.php"));
}

TEST_F(EndpointTest, RegistryCopiesLoggingAndReplacesTheDefaultServer) {
    ServiceEndpoints::shared().serverUrl.set(
        QStringLiteral("https://ws.quorprint.net/KEST-WS/KestWSService?wsdl"));
    SoapServiceRegistry registry;
    // A new registry starts with logging off.
    EXPECT_FALSE(registry.kestWSService().logging());
    // With the default server set first, setServer replaces that host in the current URL, and the
    // logging set on the registry reaches its proxy.
    registry.setDefaultServer(QStringLiteral("ws.quorprint.net"));
    registry.setLogging(true);
    registry.setServer(QStringLiteral("127.0.0.1:9443"));
    EXPECT_TRUE(registry.kestWSService().logging());
    EXPECT_EQ(registry.kestWSService().serviceUrl(),
              QStringLiteral("https://127.0.0.1:9443/KEST-WS/KestWSService?wsdl"));
    // The registry holds no print server proxy in this state.
    EXPECT_EQ(registry.kestPSWSDL(), nullptr);

    // registryWithServer gives a registry with no default server, so the URL stays as stored in
    // ServiceEndpoints.
    auto withServer = SoapServiceRegistry::registryWithServer(QStringLiteral("other"));
    // No default server set: nothing to replace.
    EXPECT_EQ(withServer->kestWSService().serviceUrl(),
              QStringLiteral("https://ws.quorprint.net/KEST-WS/KestWSService?wsdl"));
}
