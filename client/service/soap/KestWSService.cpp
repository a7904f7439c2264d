/*
 * Implements the service proxy. Both constructors finish in setUp, which fixes the endpoint and
 * the namespace, sets no headers and turns logging off. Each operation lists its parameters and
 * hands them to call. call writes the envelope through SoapEnvelopeWriter, sends it at once and
 * returns the request. Every operation also has a handler-less overload that forwards with a
 * default-constructed SoapReplyHandler.
 */
#include "client/service/soap/KestWSService.h"

#include "client/service/ServiceSettings.h"
#include "client/service/soap/SoapEnvelopeWriter.h"
#include "client/state/ServiceEndpoints.h"
#include "platform/foundation/ScopedTrace.h"

// Uses the base's default construction; setUp takes the endpoint as it is at this moment.
KestWSService::KestWSService() {
    setUp();
}

// Passes username and password to SoapServiceBase before setUp, so both constructors end up
// configured alike.
KestWSService::KestWSService(const QString& username, const QString& password)
    : SoapServiceBase(username, password) {
    setUp();
}

// serverUrl is read only here. A later getMainServerUrl therefore leaves this proxy on its old
// endpoint; only a proxy made afterwards picks the new one up.
void KestWSService::setUp() {
    setServiceUrl(ServiceEndpoints::shared().serverUrl.get());
    setNamespace1(ServiceSettings::serviceNamespace());
    // No headers, so createEnvelope writes no soapenv:Header element.
    setHeaders(std::nullopt);
    // Logging starts off; SoapServiceRegistry::updateService sets it from the registry's mode.
    setLogging(false);
}

// Each call makes a new, separately owned proxy on the endpoint current at that call.
std::unique_ptr<KestWSService> KestWSService::service() {
    return std::make_unique<KestWSService>();
}

std::unique_ptr<KestWSService> KestWSService::serviceWithUsername(const QString& username,
                                                                  const QString& password) {
    return std::make_unique<KestWSService>(username, password);
}

// The namespace and headers given to the writer are this proxy's own, as set in setUp. The writer
// ignores the namespace and declares the service's under "kest".
std::shared_ptr<SoapRequest> KestWSService::call(SoapReplyHandler handler, const QString& method,
                                                 const QList<SoapParameter>& parameters) {
    const QString envelope =
        SoapEnvelopeWriter::createEnvelope(method, namespace1(), parameters, headers());
    // The service answers on the empty action; the header is sent with an empty value.
    return sendRequest(std::move(handler), QStringLiteral(""), envelope, QStringLiteral("id"));
}

// Each braced pair becomes one element, in this order, so reordering the list reorders the
// envelope; isLab is written as "1" or "0".
std::shared_ptr<SoapRequest> KestWSService::generateID(
    SoapReplyHandler handler, const QString& username, const QString& password,
    const QString& version, const QString& locationID, const QString& sublocationID, bool isLab,
    const QString& userOS, const QString& reserved1, const QString& reserved2) {
    ScopedTrace trace("KestWSService", "generateID");
    return call(std::move(handler), QStringLiteral("kest:generateID"),
                {{QStringLiteral("username"), username},
                 {QStringLiteral("password"), password},
                 {QStringLiteral("version"), version},
                 {QStringLiteral("locationID"), locationID},
                 {QStringLiteral("sublocationID"), sublocationID},
                 {QStringLiteral("isLab"), isLab},
                 {QStringLiteral("userOS"), userOS},
                 {QStringLiteral("reserved1"), reserved1},
                 {QStringLiteral("reserved2"), reserved2}});
}

std::shared_ptr<SoapRequest>
KestWSService::generateID(const QString& username, const QString& password, const QString& version,
                          const QString& locationID, const QString& sublocationID, bool isLab,
                          const QString& userOS, const QString& reserved1,
                          const QString& reserved2) {
    return generateID(SoapReplyHandler(), username, password, version, locationID, sublocationID,
                      isLab, userOS, reserved1, reserved2);
}

// size and sizeBeforeCompression go through floatText, so a whole size such as 2048.0 is written
// "2048" and 1.5 is written "1.5"; fileID is written as a 64-bit decimal.
std::shared_ptr<SoapRequest> KestWSService::finalizeFileUpload(
    SoapReplyHandler handler, const QString& uploadedToServer, float size,
    float sizeBeforeCompression, qint64 fileID, const QString& releaseCode, const QString& filename,
    const QString& originalFileName, qint32 pagesprinted, qint32 color, qint32 duplex,
    qint32 numcopies, qint32 uploadSeconds, const QString& reserved1, const QString& reserved2) {
    ScopedTrace trace("KestWSService", "finalizeFileUpload");
    return call(std::move(handler), QStringLiteral("kest:finalizeFileUpload"),
                {{QStringLiteral("uploadedToServer"), uploadedToServer},
                 {QStringLiteral("size"), size},
                 {QStringLiteral("sizeBeforeCompression"), sizeBeforeCompression},
                 {QStringLiteral("fileID"), fileID},
                 {QStringLiteral("releaseCode"), releaseCode},
                 {QStringLiteral("filename"), filename},
                 {QStringLiteral("originalFileName"), originalFileName},
                 {QStringLiteral("pagesprinted"), pagesprinted},
                 {QStringLiteral("color"), color},
                 {QStringLiteral("duplex"), duplex},
                 {QStringLiteral("numcopies"), numcopies},
                 {QStringLiteral("uploadSeconds"), uploadSeconds},
                 {QStringLiteral("reserved1"), reserved1},
                 {QStringLiteral("reserved2"), reserved2}});
}

std::shared_ptr<SoapRequest> KestWSService::finalizeFileUpload(
    const QString& uploadedToServer, float size, float sizeBeforeCompression, qint64 fileID,
    const QString& releaseCode, const QString& filename, const QString& originalFileName,
    qint32 pagesprinted, qint32 color, qint32 duplex, qint32 numcopies, qint32 uploadSeconds,
    const QString& reserved1, const QString& reserved2) {
    return finalizeFileUpload(SoapReplyHandler(), uploadedToServer, size, sizeBeforeCompression,
                              fileID, releaseCode, filename, originalFileName, pagesprinted, color,
                              duplex, numcopies, uploadSeconds, reserved1, reserved2);
}

// The body element is "reportError" as given, without the "kest:" prefix that the first two
// operations write, and fileId is a 32-bit value.
std::shared_ptr<SoapRequest> KestWSService::reportError(SoapReplyHandler handler, qint32 fileId,
                                                        const QString& message,
                                                        const QString& reserved1,
                                                        const QString& reserved2) {
    ScopedTrace trace("KestWSService", "reportError");
    return call(std::move(handler), QStringLiteral("reportError"),
                {{QStringLiteral("fileId"), fileId},
                 {QStringLiteral("message"), message},
                 {QStringLiteral("reserved1"), reserved1},
                 {QStringLiteral("reserved2"), reserved2}});
}

std::shared_ptr<SoapRequest> KestWSService::reportError(qint32 fileId, const QString& message,
                                                        const QString& reserved1,
                                                        const QString& reserved2) {
    return reportError(SoapReplyHandler(), fileId, message, reserved1, reserved2);
}

// The whole credentials text goes into one escaped "credentials" element; the body element is
// "loadPrintServersList" as given.
std::shared_ptr<SoapRequest> KestWSService::loadPrintServersList(SoapReplyHandler handler,
                                                                 const QString& credentials) {
    ScopedTrace trace("KestWSService", "loadPrintServersList");
    return call(std::move(handler), QStringLiteral("loadPrintServersList"),
                {{QStringLiteral("credentials"), credentials}});
}

std::shared_ptr<SoapRequest> KestWSService::loadPrintServersList(const QString& credentials) {
    return loadPrintServersList(SoapReplyHandler(), credentials);
}
