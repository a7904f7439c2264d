#pragma once

#include <QString>

// Why a SOAP exchange produced no reply to read.
class SoapError {
public:
    enum class Code {
        NoNetwork,        // no network interface is up
        HostUnreachable,  // the endpoint's host cannot be resolved
        InvalidUrl,       // the endpoint is not a usable http or https URL
        ConnectionFailed, // the connection could not be made or broke, TLS refused included
        TimedOut,         // no complete reply within the request time-out
        HttpStatus,       // an HTTP error status without a SOAP fault
        NotXml,           // the response is not an XML document
        TooLarge,         // the response is larger than the reply size limit
        PlainHttp,        // the endpoint is plain http outside the tests' setting: not sent
        Unwritable,       // a value holds a character XML cannot carry: not sent
    };

    Code code = Code::ConnectionFailed;
    QString reason;
    int httpStatus = 0;

    QString codeName() const;
    QString description() const;
};
