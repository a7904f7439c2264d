/*
 * Checks how QuorWS1Auth::parsevalues fills the process-wide AuthReply from a service envelope. It
 * also covers e-mail checking, the paper-size rules and the blanking of sign-in secrets in
 * analytics hits. Each reply case wraps field markup in the envelope, either as child elements of
 * the return element or as the same markup entity-escaped into its text. It then parses the
 * envelope and reads AuthReply::shared(). Because that object is shared state, client state is
 * reset around every case and between passes of a loop.
 */
#include "client/pipeline/authorisation/LoginController.h"
#include "client/pipeline/authorisation/PaperSizeRules.h"
#include "client/pipeline/authorisation/QuorWS1Auth.h"
#include "client/service/AnalyticsHit.h"
#include "client/service/GuestAccount.h"
#include "client/state/ClientState.h"
#include "client/state/LoginModal.h"

#include <gtest/gtest.h>

namespace {
// The opening ends inside the return element, so whatever reply() puts between the halves becomes
// its content; the Latin-1 case edits the exact text encoding='utf-8', so that spelling must stay.
const QString kEnvelopeOpen =
    QStringLiteral("<?xml version='1.0' encoding='utf-8'?><soap:Envelope "
                   "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                   "<ns2:generateIDResponse xmlns:ns2=\"http://kest.quorprint.net/\"><return>");
const QString kEnvelopeClose =
    QStringLiteral("</return></ns2:generateIDResponse></soap:Body></soap:Envelope>");

QString reply(const QString& inner) {
    return kEnvelopeOpen + inner + kEnvelopeClose;
}

// fileId 8589934593 is 2^33 + 1, past 32 bits, so it proves a 64-bit read. RC&amp;77 decodes to
// RC&77 as an element; escaped it becomes RC&amp;amp;77, which decodes once to the payload
// RC&amp;77 and again, as markup, to the same RC&77.
const QString kFields = QStringLiteral(
    "<fileId>8589934593</fileId><message>OK</message><pSIPs>10.0.0.1^10.0.0.2</pSIPs>"
    "<pSSelectionLogic>RANDOM</pSSelectionLogic><releaseCode>RC&amp;77</releaseCode>"
    "<updateAvailable>false</updateAvailable><valid>true</valid>");

// The ampersand must be replaced first; done after the angle brackets, the & of each new &lt; and
// &gt; would be escaped a second time.
QString escaped(QString xml) {
    return xml.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}
} // namespace

class ReplyReading : public ::testing::Test {
protected:
    // AuthReply outlives a case, so both ends reset it to keep one case's reply from leaking into
    // the next.
    void SetUp() override { resetClientState(); }
    void TearDown() override { resetClientState(); }
};

TEST_F(ReplyReading, FieldsAsElementsAndAsEscapedPayloadFillTheReplyAlike) {
    for (const QString& text : {reply(kFields), reply(escaped(kFields))}) {
        // Members a reply leaves out keep their old values, so without this reset the escaped pass
        // could succeed on what the element pass stored.
        resetClientState();
        QuorWS1Auth reader;
        ASSERT_TRUE(reader.parsevalues(text));
        const AuthReply& r = AuthReply::shared();
        EXPECT_EQ(r.fileId.load(), 8589934593LL);
        EXPECT_EQ(r.releaseCode.get(), "RC&77");
        EXPECT_EQ(r.pSIPs.get(), "10.0.0.1^10.0.0.2");
        EXPECT_EQ(r.pSSelectionLogic.get(), "RANDOM");
        EXPECT_EQ(r.updateAvailable.get(), "false");
        EXPECT_EQ(r.valid.get(), "true");
        EXPECT_TRUE(reader.hadValidElement());
    }
}

TEST_F(ReplyReading, AValueSplitIntoSeveralRunsIsReadWhole) {
    // Entities make the XML reader report a value in pieces; none of them may be lost.
    QuorWS1Auth reader;
    ASSERT_TRUE(reader.parsevalues(
        reply(QStringLiteral("<releaseCode>A&lt;B&amp;C</releaseCode><valid>true</valid>"))));
    EXPECT_EQ(AuthReply::shared().releaseCode.get(), "A<B&C");
}

TEST_F(ReplyReading, LargeEntityRichReplyIsReadWhole) {
    // 4 MB of entities, each reported as a run of its own.
    constexpr int kEntities = 4 * 1024 * 1024 / 5;
    QString amps;
    amps.reserve(kEntities * 5);
    for (int i = 0; i < kEntities; ++i) {
        amps += QLatin1String("&amp;");
    }
    QuorWS1Auth reader;
    ASSERT_TRUE(
        reader.parsevalues(reply("<releaseCode>" + amps + "</releaseCode><valid>true</valid>")));
    EXPECT_EQ(AuthReply::shared().releaseCode.get(), QString(kEntities, QLatin1Char('&')));
}

TEST_F(ReplyReading, ReplyDeclaringLatin1IsDecodedOnce) {
    // The text arrives decoded; the declaration must not decode it a second time.
    // A reply is only taken in when it says whether it is valid.
    const QString fields =
        QStringLiteral("<releaseCode>caf\u00e9</releaseCode><valid>true</valid>");
    for (const QString& inner : {fields, escaped(fields)}) {
        resetClientState();
        QString text = reply(inner);
        text.replace(QLatin1String("encoding='utf-8'"), QLatin1String("encoding='ISO-8859-1'"));
        QuorWS1Auth reader;
        ASSERT_TRUE(reader.parsevalues(text));
        EXPECT_EQ(AuthReply::shared().releaseCode.get(), QStringLiteral("caf\u00e9"));
    }
}

TEST_F(ReplyReading, MembersTheReplyLeavesOutKeepTheirValues) {
    AuthReply::shared().releaseCode.set(QStringLiteral("OLD"));
    AuthReply::shared().fileId.store(7);
    QuorWS1Auth reader;
    // The reply names only valid, so releaseCode and fileId must keep the values seeded just
    // above.
    ASSERT_TRUE(reader.parsevalues(reply(QStringLiteral("<valid>false</valid>"))));
    EXPECT_EQ(AuthReply::shared().releaseCode.get(), "OLD");
    EXPECT_EQ(AuthReply::shared().fileId.load(), 7);
    EXPECT_EQ(AuthReply::shared().valid.get(), "false");
}

TEST_F(ReplyReading, UnreadableRepliesAndRepliesWithoutValidSayNothingAboutTheUser) {
    AuthReply::shared().valid.set(QStringLiteral("true"));
    QuorWS1Auth reader;
    // A reply that is not XML leaves the last reply's values alone and is reported unreadable.
    EXPECT_FALSE(reader.parsevalues(QStringLiteral("Service temporarily unavailable")));
    // The unterminated element makes the document unreadable; fileId is still the 0 left by SetUp,
    // so the 5 met before the error was not stored.
    EXPECT_FALSE(reader.parsevalues(reply(QStringLiteral("<fileId>5</fileId><valid>true"))));
    EXPECT_EQ(AuthReply::shared().fileId.load(), 0);
    // A readable reply without "valid" is read, but does not count as having judged the user,
    // even though an earlier reply's "true" is still in place.
    EXPECT_TRUE(reader.parsevalues(reply(QStringLiteral("<fileId>5</fileId>"))));
    EXPECT_FALSE(reader.hadValidElement());
    EXPECT_EQ(AuthReply::shared().valid.get(), "true");
    // Nor does any of its values reach the job's state.
    EXPECT_EQ(AuthReply::shared().fileId.load(), 0);
    // Text in an escaped payload that is not markup does not spoil the fields around it.
    EXPECT_TRUE(reader.parsevalues(
        reply(QStringLiteral("<message>&lt;none</message><valid>true</valid>"))));
    // &lt;none decodes to a lone <, which is not markup; the valid element after it must still be
    // found.
    EXPECT_TRUE(reader.hadValidElement());
}

TEST_F(ReplyReading, FileIdIsReadAsALongInteger) {
    const struct {
        const char* text;
        std::int64_t expected;
    } cases[] = {{"42", 42}, {"  -3", -3}, {"12abc", 12},
                 {"abc", 0}, {"", 0},      {"9223372036854775807", 9223372036854775807LL}};
    for (const auto& c : cases) {
        QuorWS1Auth reader;
        ASSERT_TRUE(reader.parsevalues(
            reply(QStringLiteral("<fileId>%1</fileId><valid>true</valid>").arg(c.text))));
        EXPECT_EQ(AuthReply::shared().fileId.load(), c.expected) << c.text;
    }
}

TEST(EmailPattern, WholeTextMustBeAnAddress) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"ann@school.edu", true},
                 {"a.b+c%d_e-f@x-y.co.uk", true},
                 {"ann", false},
                 {"ann@school", false},
                 {" ann@school.edu", false},
                 {"ann@school.edu\n", false},
                 {"ann@@school.edu", false},
                 {"ann@school.e", false},
                 {"ann@north.example", true},
                 {"ann@school.education", true},
                 {"ann@west.academy", true},
                 {"ann@uni.xn--p1ai", true},
                 {"ann@school.ed-u", false}};
    // The whole text must match: a leading space or trailing newline fails, exactly one @ is
    // needed, and the last part needs at least two characters and may be long.
    for (const auto& c : cases) {
        EXPECT_EQ(LoginController::isValidEmail(QString::fromUtf8(c.text)), c.valid) << c.text;
    }
}

TEST(PaperSizes, AcceptedSizesAndRefusalTexts) {
    // Names are compared exactly: case matters (letter fails) and the oversize name has no space
    // (Tabloid Extra fails).
    for (const char* size : {"Letter", "Tabloid", "Legal", "TabloidExtra"}) {
        EXPECT_TRUE(PaperSizeRules::r450Accepts(QString::fromLatin1(size))) << size;
    }
    for (const char* size : {"letter", "A4", "A3", "", "Tabloid Extra"}) {
        EXPECT_FALSE(PaperSizeRules::r450Accepts(QString::fromLatin1(size))) << size;
    }
    EXPECT_TRUE(PaperSizeRules::pdfAccepts(QStringLiteral("Tabloid")));
    EXPECT_FALSE(PaperSizeRules::pdfAccepts(QStringLiteral("TabloidExtra")));
    // The size is looked up in a space-separated list without regard to case, so Letter is found
    // in A4 LETTER LEGAL.
    EXPECT_TRUE(PaperSizeRules::pdfAllowedAccepts(QStringLiteral("Letter"),
                                                  QStringLiteral("A4 LETTER LEGAL")));
    EXPECT_FALSE(
        PaperSizeRules::pdfAllowedAccepts(QStringLiteral("Legal"), QStringLiteral("LETTER")));
    // Each listed size is title-cased and the list's own spacing is kept, so LETTER  lEGAL becomes
    // Letter  Legal with both spaces.
    EXPECT_EQ(PaperSizeRules::pdfAllowedRefusalText(QStringLiteral("LETTER  lEGAL")),
              "Upload failed. Paper size other than Letter  Legal is not allowed at this time.");
}

TEST(SignInSecrets, AnalyticsHitsBlankTheTypedAndTheGuestPassword) {
    resetClientState();
    SharedInstances::shared().sharedLoginModal.set(
        std::make_shared<LoginModal>(QStringLiteral("ann"), QStringLiteral("typed-Secret9")));
    const AnalyticsHit hit = AnalyticsHit::exception(
        AnalyticsHit::Context{},
        QStringLiteral("EXC01-login typed-Secret9 as %1").arg(GuestAccount::password()),
        QStringLiteral("0"), QStringLiteral("Login Action"));
    const QByteArray body = hit.body();
    EXPECT_FALSE(body.contains("typed-Secret9"));
    EXPECT_FALSE(body.contains(GuestAccount::password().toLatin1()));
    // Blanked secrets become eight asterisks, which the body may carry percent-encoded as %2A or
    // as they are, so either form passes.
    EXPECT_TRUE(body.contains("login%20%2A%2A%2A%2A%2A%2A%2A%2A") || body.contains("********"))
        << body.toStdString();
    resetClientState();
}
