/*
 * Keeps one service proxy, made lazily, and reapplies logging and the server override to it
 * whenever either changes.
 */
#include "client/service/soap/SoapServiceRegistry.h"

#include "platform/foundation/ScopedTrace.h"

// Creates the service proxy at once, since updateServices makes it when it is absent.
SoapServiceRegistry::SoapServiceRegistry(const QString& server) : server_(server) {
    updateServices();
}

std::unique_ptr<SoapServiceRegistry> SoapServiceRegistry::registry() {
    return std::make_unique<SoapServiceRegistry>();
}

std::unique_ptr<SoapServiceRegistry>
SoapServiceRegistry::registryWithServer(const QString& server) {
    return std::make_unique<SoapServiceRegistry>(server);
}

void SoapServiceRegistry::setLogging(bool on) {
    logging_ = on;
    updateServices();
}

void SoapServiceRegistry::setServer(const QString& server) {
    server_ = server;
    updateServices();
}

KestWSService& SoapServiceRegistry::kestWSService() {
    if (!kestWSService_) {
        kestWSService_ = KestWSService::service();
        updateService(*kestWSService_);
    }
    return *kestWSService_;
}

// Either path leaves the proxy present and updated, because kestWSService updates a proxy it has
// just made.
void SoapServiceRegistry::updateServices() {
    ScopedTrace trace("SoapServiceRegistry", "updateServices");
    if (kestWSService_) {
        updateService(*kestWSService_);
    } else {
        kestWSService();
    }
}

void SoapServiceRegistry::updateService(SoapServiceBase& service) const {
    service.setLogging(logging_);
    // An empty default server matches nowhere; replacing it would scatter the server through
    // the address.
    if (!server_.isEmpty() && !defaultServer_.isEmpty()) {
        service.setServiceUrl(QString(service.serviceUrl()).replace(defaultServer_, server_));
    }
}
