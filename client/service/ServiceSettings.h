#pragma once

#include <QString>

// The settings behind the service's SOAP endpoints and the stored password: values the client
// used to carry built in, now read from the user defaults with those values as defaults, so
// that an installation (or a test) can point the client at other hosts and ports.
class ServiceSettings {
public:
    // Host (optionally "host:port") of each environment's service.
    static QString stagingHost();       // "serviceHostStaging"
    static QString productionHost();    // "serviceHostProduction"
    static QString preStagingHost();    // "serviceHostPreStaging"
    static QString preStagingAltHost(); // "serviceHostPreStagingAlternate"
    // Port of the local development service, reached by plain http.
    static int developmentPort(); // "serviceDevelopmentPort", 8080
    // Port of the print servers' SOAP endpoint; 0 leaves the https default (443).
    static int printServerPort(); // "printServerSoapPort", 0

    // The service's namespace URI, written into every envelope.
    static QString serviceNamespace();

    // The passphrase the stored password is encrypted under ("passwordPassphrase").
    static QString passwordPassphrase();

    static constexpr const char* kStagingHostKey = "serviceHostStaging";
    static constexpr const char* kProductionHostKey = "serviceHostProduction";
    static constexpr const char* kPreStagingHostKey = "serviceHostPreStaging";
    static constexpr const char* kPreStagingAltHostKey = "serviceHostPreStagingAlternate";
    static constexpr const char* kDevelopmentPortKey = "serviceDevelopmentPort";
    static constexpr const char* kPrintServerPortKey = "printServerSoapPort";
    static constexpr const char* kPassphraseKey = "passwordPassphrase";
};
