/*
 * Declares the service proxy over SoapServiceBase: two factories, two constructors, and four
 * remote operations. Each operation comes as a handler-taking and a handler-less overload, and all
 * return the shared request that sendRequest gives back. Construction alone fixes the endpoint, so
 * setUp is private and runs from both constructors.
 */
#pragma once

#include "platform/net/SoapServiceBase.h"

#include <memory>

// Proxy of the service's SOAP interface. It takes the service endpoint chosen last
// (ServiceEndpoints serverUrl) when it is made, so callers choose the endpoint first. Each
// operation writes its parameters in the order below, sends at once and returns the request.
class KestWSService : public SoapServiceBase {
public:
    // Default base construction; the endpoint comes from ServiceEndpoints serverUrl.
    KestWSService();
    // The credentials go to the base; the rest of the setup is the same.
    KestWSService(const QString& username, const QString& password);

    // A new, caller-owned proxy made with the default constructor.
    static std::unique_ptr<KestWSService> service();
    // A new, caller-owned proxy made with the given credentials.
    static std::unique_ptr<KestWSService> serviceWithUsername(const QString& username,
                                                              const QString& password);

    // Parameters are written in the order of the arguments, with reserved1 and reserved2 last.
    std::shared_ptr<SoapRequest> generateID(SoapReplyHandler handler, const QString& username,
                                            const QString& password, const QString& version,
                                            const QString& locationID, const QString& sublocationID,
                                            bool isLab, const QString& userOS,
                                            const QString& reserved1, const QString& reserved2);
    std::shared_ptr<SoapRequest> generateID(const QString& username, const QString& password,
                                            const QString& version, const QString& locationID,
                                            const QString& sublocationID, bool isLab,
                                            const QString& userOS, const QString& reserved1,
                                            const QString& reserved2);

    // Takes two float sizes, a 64-bit file id and five 32-bit counts; the floats are written by
    // SoapEnvelopeWriter::floatText.
    std::shared_ptr<SoapRequest>
    finalizeFileUpload(SoapReplyHandler handler, const QString& uploadedToServer, float size,
                       float sizeBeforeCompression, qint64 fileID, const QString& releaseCode,
                       const QString& filename, const QString& originalFileName,
                       qint32 pagesprinted, qint32 color, qint32 duplex, qint32 numcopies,
                       qint32 uploadSeconds, const QString& reserved1, const QString& reserved2);
    std::shared_ptr<SoapRequest>
    finalizeFileUpload(const QString& uploadedToServer, float size, float sizeBeforeCompression,
                       qint64 fileID, const QString& releaseCode, const QString& filename,
                       const QString& originalFileName, qint32 pagesprinted, qint32 color,
                       qint32 duplex, qint32 numcopies, qint32 uploadSeconds,
                       const QString& reserved1, const QString& reserved2);

    // Takes a 32-bit file id, unlike finalizeFileUpload's 64-bit one.
    std::shared_ptr<SoapRequest> reportError(SoapReplyHandler handler, qint32 fileId,
                                             const QString& message, const QString& reserved1,
                                             const QString& reserved2);
    std::shared_ptr<SoapRequest> reportError(qint32 fileId, const QString& message,
                                             const QString& reserved1, const QString& reserved2);

    // One parameter, the credentials text.
    std::shared_ptr<SoapRequest> loadPrintServersList(SoapReplyHandler handler,
                                                      const QString& credentials);
    std::shared_ptr<SoapRequest> loadPrintServersList(const QString& credentials);

private:
    // Reads the current endpoint and sets the namespace, headers and logging; it runs from both
    // constructors.
    void setUp();
    // Writes the envelope for the method and parameters and sends it with an empty action.
    std::shared_ptr<SoapRequest> call(SoapReplyHandler handler, const QString& method,
                                      const QList<SoapParameter>& parameters);
};
