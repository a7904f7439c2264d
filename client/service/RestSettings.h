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
    // How many client-credentials exchanges one request for a token makes before it gives up
    // ("restTokenRetryMaxTries", 4).
    static int tokenRetryMaxTries();
    // Largest answer body read, in bytes ("restAnswerMaxBytes", 8 MiB): the service's answers
    // are a few hundred kilobytes at most, and one past the limit ends as an error.
    static qint64 answerMaxBytes();
    // The pause before the one more try of a request whose connection was dropped without an
    // answer ("restDropRetryPauseSeconds", 1 s).
    static int dropRetryPauseMs();
    // Tokens longer than this, or holding anything but printable ASCII, are refused: a token
    // goes into a request header as it came.
    static constexpr int kTokenMaxLength = 4096;
    static bool usableToken(const QString& token);

    static constexpr const char* kBaseAddressKey = "restApiBaseAddress";
    static constexpr const char* kClientSecretKey = "restClientSecret";
    static constexpr const char* kTimeoutKey = "restRequestTimeoutSeconds";
    static constexpr const char* kRetryFirstKey = "restTokenRetryFirstSeconds";
    static constexpr const char* kRetryLimitKey = "restTokenRetryLimitSeconds";
    static constexpr const char* kRetryMaxTriesKey = "restTokenRetryMaxTries";
    static constexpr const char* kAnswerMaxBytesKey = "restAnswerMaxBytes";
    static constexpr const char* kDropRetryPauseKey = "restDropRetryPauseSeconds";
    static constexpr qint64 kDefaultAnswerMaxBytes = 8 * 1024 * 1024;
};
