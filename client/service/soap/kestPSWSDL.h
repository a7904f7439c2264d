/*
 * Declares the print-server proxy over SoapServiceBase, with one remote operation in a
 * handler-taking and a handler-less overload.
 */
#pragma once

#include "platform/net/SoapServiceBase.h"

#include <memory>

// Proxy of a print server's SOAP endpoint. It takes the print-server endpoint chosen last
// (ServiceEndpoints psServerUrl) when it is made.
class kestPSWSDL : public SoapServiceBase {
public:
    // Both constructors run setUp; this one uses the base's default construction.
    kestPSWSDL();
    kestPSWSDL(const QString& username, const QString& password);

    // Each factory returns a new, caller-owned proxy on the endpoint current at that call.
    static std::unique_ptr<kestPSWSDL> service();
    static std::unique_ptr<kestPSWSDL> serviceWithUsername(const QString& username,
                                                           const QString& password);

    std::shared_ptr<SoapRequest> finalizePSFileUpload(SoapReplyHandler handler, float size,
                                                      const QString& filename,
                                                      const QString& reserved1,
                                                      const QString& reserved2);
    // Forwards with a default-constructed SoapReplyHandler.
    std::shared_ptr<SoapRequest> finalizePSFileUpload(float size, const QString& filename,
                                                      const QString& reserved1,
                                                      const QString& reserved2);

private:
    // Sets the endpoint, namespace, headers and logging.
    void setUp();
};
