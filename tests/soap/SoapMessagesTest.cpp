/*
 * Tests the SOAP message classes: reading replies from parsed XML nodes, writing their fields back
 * out, comparing and hashing them, and SoapObject's static text-to-value conversions. Replies are
 * parsed with SoapXml into a document that must stay alive while nodes taken from it are read.
 * Each class's createWithNode then builds an instance from one node. Written forms differ by class
 * and context, such as bools as true and false in messages but 1 and 0 in envelope parameters, so
 * the expected strings pin each one separately.
 */
#include "client/service/soap/SoapEnvelopeWriter.h"
#include "client/service/soap/messages/finalizeFileUpload.h"
#include "client/service/soap/messages/finalizeFileUploadResponse.h"
#include "client/service/soap/messages/generateID.h"
#include "client/service/soap/messages/generateIDResponse.h"
#include "client/service/soap/messages/generateIdReply.h"
#include "client/service/soap/messages/loadPrintServersList.h"
#include "client/service/soap/messages/loadPrintServersListResponse.h"
#include "client/service/soap/messages/reportError.h"
#include "client/service/soap/messages/reportErrorResponse.h"
#include "platform/net/SoapXml.h"

#include <gtest/gtest.h>

namespace {
// The first element of that name in a parsed text; the document is kept alive by the caller.
xmlNode* elementIn(const SoapXml::Document& doc, const char* name) {
    // A failed parse gives a null node, which createWithNode turns into a null result.
    return doc ? SoapXml::findElement(xmlDocGetRootElement(doc.get()), QString::fromLatin1(name))
               : nullptr;
}
} // namespace

TEST(SoapMessages, ReadTheGenerateIdReplyFromItsNode) {
    // fileId 8589934593 is 2^33 + 1, beyond 32 bits, so the reply must keep it as a 64-bit value;
    // the release code's entity is decoded on reading.
    const auto doc = SoapXml::parse(
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<ns2:generateIDResponse xmlns:ns2=\"http://kest.quorprint.net/\"><return>"
        "<fileId>8589934593</fileId><message>OK</message><pSIPs>a^b</pSIPs>"
        "<pSSelectionLogic>RANDOM</pSSelectionLogic><releaseCode>R&amp;1</releaseCode>"
        "<updateAvailable>false</updateAvailable><valid>true</valid></return>"
        "</ns2:generateIDResponse></soap:Body></soap:Envelope>");
    // The element is found by its name without the ns2 prefix, searching from the root element.
    const auto response = generateIDResponse::createWithNode(elementIn(doc, "generateIDResponse"));
    ASSERT_TRUE(response);
    const auto reply = response->_return();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->fileId(), 8589934593LL);
    EXPECT_EQ(reply->message(), "OK");
    EXPECT_EQ(reply->releaseCode(), "R&1");
    EXPECT_FALSE(reply->updateAvailable());
    EXPECT_TRUE(reply->valid());
    EXPECT_EQ(reply->pSIPs(), "a^b");
    EXPECT_EQ(reply->pSSelectionLogic(), "RANDOM");
    EXPECT_EQ(generateIDResponse::createWithNode(nullptr), nullptr);

    // An attribute wins over a child element; a missing child leaves nil or zero.
    const auto other = SoapXml::parse("<r fileId=\"5\"><fileId>6</fileId><valid>YES</valid></r>");
    const auto partial = generateIdReply::createWithNode(elementIn(other, "r"));
    EXPECT_EQ(partial->fileId(), 5);
    EXPECT_TRUE(partial->valid());
    // An absent child leaves a null QString, not merely an empty one.
    EXPECT_TRUE(partial->message().isNull());
    EXPECT_FALSE(partial->updateAvailable());

    // A bare return element holding "true" is read as a bool by three response classes with the
    // same layout.
    const auto boolean = SoapXml::parse("<x><return>true</return></x>");
    EXPECT_TRUE(finalizeFileUploadResponse::createWithNode(elementIn(boolean, "x"))->_return());
    EXPECT_TRUE(reportErrorResponse::createWithNode(elementIn(boolean, "x"))->_return());
    EXPECT_TRUE(loadPrintServersListResponse::createWithNode(elementIn(boolean, "x"))->_return());
}

TEST(SoapMessages, WriteTheirFieldsInOrder) {
    generateIdReply reply;
    reply.setFileId(-3);
    reply.setReleaseCode(QStringLiteral("a\"b&c"));
    // A nil text writes nothing; numbers and bools are always written.
    EXPECT_EQ(reply.serialize(),
              "<generateIdReply><fileId>-3</fileId><releaseCode>a&quot;b&amp;c</releaseCode>"
              "<updateAvailable>false</updateAvailable><valid>false</valid></generateIdReply>");

    // The nested reply is written under the field name _return, not under its class name.
    generateIDResponse response;
    response.set_return(std::make_shared<generateIdReply>(reply));
    EXPECT_EQ(response.serialize(),
              "<generateIDResponse><_return><fileId>-3</fileId><releaseCode>a&quot;b&amp;c"
              "</releaseCode><updateAvailable>false</updateAvailable><valid>false</valid>"
              "</_return></generateIDResponse>");

    // Floats in messages are written with six decimals, unlike the shortest form used in
    // envelopes; unset numbers appear as 0 and unset texts are left out.
    finalizeFileUpload finalize;
    finalize.setSize(1.5f);
    finalize.setFileID(7);
    finalize.setPagesprinted(2);
    finalize.setOriginalFileName(QStringLiteral("<doc>"));
    EXPECT_EQ(finalize.serialize(),
              "<finalizeFileUpload><size>1.500000</size><sizeBeforeCompression>0.000000"
              "</sizeBeforeCompression><fileID>7</fileID><originalFileName>&lt;doc&gt;"
              "</originalFileName><pagesprinted>2</pagesprinted><color>0</color><duplex>0"
              "</duplex><numcopies>0</numcopies><uploadSeconds>0</uploadSeconds>"
              "</finalizeFileUpload>");

    generateID request;
    request.setUsername(QStringLiteral("u"));
    request.setIsLab(true);
    // A given name replaces the element name, here with a prefix, and the bool is written as true,
    // while envelope parameters write 1.
    EXPECT_EQ(request.serialize(QStringLiteral("kest:generateID")),
              "<kest:generateID><username>u</username><isLab>true</isLab></kest:generateID>");
    reportError error;
    error.setFileId(9);
    EXPECT_EQ(error.serialize(), "<reportError><fileId>9</fileId></reportError>");
    loadPrintServersList servers;
    // A message with no fields set writes an empty element pair.
    EXPECT_EQ(servers.serialize(), "<loadPrintServersList></loadPrintServersList>");
    // The unset bool of reportErrorResponse is written as false.
    EXPECT_EQ(reportErrorResponse().serialize(),
              "<reportErrorResponse><_return>false</_return></reportErrorResponse>");

    // A message goes into an envelope as its own text.
    const SoapValue object(SoapValue::Object(std::make_shared<reportError>(error)));
    // The parameter name "report" replaces the object's own element name.
    EXPECT_TRUE(SoapEnvelopeWriter::createEnvelope(QStringLiteral("m"), QString(),
                                                   QList<SoapParameter>{{"report", object}})
                    .contains("<m><report><fileId>9</fileId></report></m>"));
}

TEST(SoapMessages, EqualityAndHashFollowTheWrittenText) {
    generateID a;
    generateID b;
    a.setUsername(QStringLiteral("x"));
    b.setUsername(QStringLiteral("x"));
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_EQ(a.hash(), b.hash());
    // An empty password differs from an unset one, because an empty text is written as an element
    // and a nil text is not.
    b.setPassword(QStringLiteral(""));
    EXPECT_FALSE(a.isEqual(b));
    // Same text, other class.
    EXPECT_FALSE(reportErrorResponse().isEqual(finalizeFileUploadResponse()));
}

TEST(SoapMessages, NumberAndBoolReadingsOfReplyText) {
    // Rows cover true and yes forms, including the single letter y, nonzero numbers with leading
    // blanks, leading zeros or a minus sign, and false forms including no, empty and a plus-signed
    // zero.
    const std::pair<const char*, bool> bools[] = {
        {"true", true}, {"True", true}, {"YES", true},    {"y", true},      {" 7", true},
        {"007", true},  {"-1", true},   {"false", false}, {"False", false}, {"0", false},
        {"", false},    {"no", false},  {"+0", false},
    };
    for (const auto& [text, value] : bools) {
        EXPECT_EQ(SoapObject::boolValue(QString::fromLatin1(text)), value) << text;
    }
    // A leading blank is skipped and trailing junk ignored, and the largest 64-bit value is read
    // exactly.
    EXPECT_EQ(SoapObject::longLongValue(QStringLiteral(" 9223372036854775807x")),
              9223372036854775807LL);
    EXPECT_EQ(SoapObject::longLongValue(QStringLiteral("abc")), 0);
    // A value past the int range stops at 2147483647 rather than wrapping, and the digits before
    // the first non-digit are kept.
    EXPECT_EQ(SoapObject::intValue(QStringLiteral("99999999999")), 2147483647);
    EXPECT_EQ(SoapObject::intValue(QStringLiteral("-12ab")), -12);
    // Exponent form is accepted, and text that is not a number gives 0.
    EXPECT_FLOAT_EQ(SoapObject::floatValue(QStringLiteral("2.5e3")), 2500.0f);
    EXPECT_FLOAT_EQ(SoapObject::floatValue(QStringLiteral("x")), 0.0f);
}
