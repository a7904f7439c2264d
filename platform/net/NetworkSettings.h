#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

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
    // Largest SOAP reply read, in bytes ("soapReplyMaxBytes", 8 MiB by default): the service's
    // replies are a few kilobytes, and one past the limit ends as an error, not a long parse.
    static qint64 soapReplyMaxBytes();

    // Whether a request may go over plain http ("allowPlainHttpForTests", off). SOAP envelopes and
    // REST requests carry the password, the token and the release code, so outside this setting,
    // which only the tests' stand-ins set, they go over https or not at all.
    static bool plainHttpAllowed();
    // Empty when a request to the address may be sent under the rule above, else the reason.
    static QString plainHttpRefusal(const QUrl& url);

    // The system's TLS configuration plus the CA file's certificates, peers always verified.
    static QSslConfiguration sslConfiguration();

    static constexpr const char* kCaFileKey = "tlsCaFile";
    static constexpr const char* kPlainHttpKey = "allowPlainHttpForTests";
    static constexpr const char* kSoapTimeoutKey = "soapRequestTimeoutSeconds";
    static constexpr const char* kSoapReplyMaxBytesKey = "soapReplyMaxBytes";
    static constexpr qint64 kDefaultSoapReplyMaxBytes = 8 * 1024 * 1024;
};
