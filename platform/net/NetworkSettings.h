#pragma once

#include <QSslConfiguration>
#include <QString>

// Settings shared by the client's network requests. Certificates are always verified; the
// extra CA file lets an installation (or a test) trust a private certificate authority on top
// of the system's.
class NetworkSettings {
public:
    // PEM file of extra trusted CA certificates ("tlsCaFile"); empty when none.
    static QString caFile();
    // Time a SOAP request may take from sending to the end of its reply, in milliseconds
    // ("soapRequestTimeoutSeconds", 60 seconds by default; fractions allowed).
    static int soapRequestTimeoutMs();

    // The system's TLS configuration plus the CA file's certificates, peers always verified.
    static QSslConfiguration sslConfiguration();

    static constexpr const char* kCaFileKey = "tlsCaFile";
    static constexpr const char* kSoapTimeoutKey = "soapRequestTimeoutSeconds";
};
