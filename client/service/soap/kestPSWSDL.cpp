/*
 * Implements the print-server proxy. setUp fixes the print-server endpoint and its namespace, sets
 * no headers and turns logging off. finalizePSFileUpload writes a four-parameter envelope and
 * sends it with its own SOAP action.
 */
#include "client/service/soap/kestPSWSDL.h"

#include "client/service/soap/SoapEnvelopeWriter.h"
#include "client/state/ServiceEndpoints.h"
#include "platform/foundation/ScopedTrace.h"

kestPSWSDL::kestPSWSDL() {
    setUp();
}

kestPSWSDL::kestPSWSDL(const QString& username, const QString& password)
    : SoapServiceBase(username, password) {
    setUp();
}

void kestPSWSDL::setUp() {
    // psServerUrl is read only here, so a proxy keeps the print server chosen before it was made.
    setServiceUrl(ServiceEndpoints::shared().psServerUrl.get());
    // This namespace is handed to the writer but not written; the envelope declares the service
    // namespace under "kest" instead.
    setNamespace1(QStringLiteral("urn:kestPSWSDL"));
    setHeaders(std::nullopt);
    setLogging(false);
}

std::unique_ptr<kestPSWSDL> kestPSWSDL::service() {
    return std::make_unique<kestPSWSDL>();
}

std::unique_ptr<kestPSWSDL> kestPSWSDL::serviceWithUsername(const QString& username,
                                                            const QString& password) {
    return std::make_unique<kestPSWSDL>(username, password);
}

std::shared_ptr<SoapRequest> kestPSWSDL::finalizePSFileUpload(SoapReplyHandler handler, float size,
                                                              const QString& filename,
                                                              const QString& reserved1,
                                                              const QString& reserved2) {
    ScopedTrace trace("kestPSWSDL", "finalizePSFileUpload");
    // The body element is the unprefixed "finalizePSFileUpload"; size goes through floatText, so a
    // whole size such as 2048.0 is written "2048".
    const QString envelope = SoapEnvelopeWriter::createEnvelope(
        QStringLiteral("finalizePSFileUpload"), namespace1(),
        QList<SoapParameter>{{QStringLiteral("size"), size},
                             {QStringLiteral("filename"), filename},
                             {QStringLiteral("reserved1"), reserved1},
                             {QStringLiteral("reserved2"), reserved2}},
        headers());
    // Unlike the service proxy's empty action, this action joins this namespace and the operation
    // with "#".
    return sendRequest(std::move(handler), QStringLiteral("urn:kestPSWSDL#finalizePSFileUpload"),
                       envelope, QStringLiteral("BOOL"));
}

std::shared_ptr<SoapRequest> kestPSWSDL::finalizePSFileUpload(float size, const QString& filename,
                                                              const QString& reserved1,
                                                              const QString& reserved2) {
    return finalizePSFileUpload(SoapReplyHandler(), size, filename, reserved1, reserved2);
}
