#pragma once

#include "client/service/soap/KestWSService.h"
#include "client/service/soap/kestPSWSDL.h"

#include <QString>

#include <memory>

// Holds a proxy of each endpoint with a shared logging mode and a server override: when a
// server is set, every occurrence of the default server in a proxy's endpoint is replaced by
// it. The client's flows make their proxies directly; this is the runtime's general entry.
class SoapServiceRegistry {
public:
    SoapServiceRegistry() = default;
    // initWithServer: stores the server and updates the services.
    explicit SoapServiceRegistry(const QString& server);

    static std::unique_ptr<SoapServiceRegistry> registry();
    static std::unique_ptr<SoapServiceRegistry> registryWithServer(const QString& server);

    bool logging() const { return logging_; }
    void setLogging(bool on);
    const QString& server() const { return server_; }
    void setServer(const QString& server);
    const QString& defaultServer() const { return defaultServer_; }
    void setDefaultServer(const QString& server) { defaultServer_ = server; }

    // Made on first read, and updated then.
    KestWSService& kestWSService();
    const std::shared_ptr<::kestPSWSDL>& kestPSWSDL() const { return kestPSWSDL_; }
    void setKestPSWSDL(std::shared_ptr<::kestPSWSDL> service) { kestPSWSDL_ = std::move(service); }

    // Updates the service proxy (the print-server proxy is left as it was set).
    void updateServices();
    void updateService(SoapServiceBase& service) const;

private:
    bool logging_ = false;
    QString server_;
    QString defaultServer_;
    std::unique_ptr<KestWSService> kestWSService_;
    std::shared_ptr<::kestPSWSDL> kestPSWSDL_;
};
