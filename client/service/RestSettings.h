#pragma once

#include <QString>

// The settings behind the service's REST interface, read from the user defaults with the
// values the client used to carry built in as defaults, so that an installation (or a test) can
// point the client at another service.
class RestSettings {
public:
    // The interface's base address, always ending in "/" ("restApiBaseAddress").
    static QString apiBaseAddress();
    // The application's client credentials for the token requests.
    static QString clientId();     // "quor-duzidudi"
    static QString clientSecret(); // "restClientSecret"
    // Time one request may take, in milliseconds ("restRequestTimeoutSeconds", 60 s).
    static int requestTimeoutMs();
    // The wait before the first repeat of a failed client-credentials exchange, and the most it
    // grows to by doubling ("restTokenRetryFirstSeconds" 1 s, "restTokenRetryLimitSeconds" 60 s).
    static int tokenRetryFirstMs();
    static int tokenRetryLimitMs();

    static constexpr const char* kBaseAddressKey = "restApiBaseAddress";
    static constexpr const char* kClientSecretKey = "restClientSecret";
    static constexpr const char* kTimeoutKey = "restRequestTimeoutSeconds";
    static constexpr const char* kRetryFirstKey = "restTokenRetryFirstSeconds";
    static constexpr const char* kRetryLimitKey = "restTokenRetryLimitSeconds";
};
