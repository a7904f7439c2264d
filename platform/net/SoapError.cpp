/*
 * Turns an error code into its enumerator's name and a log line.
 */
#include "platform/net/SoapError.h"

QString SoapError::codeName() const {
    switch (code) {
    case Code::NoNetwork:
        return QStringLiteral("NoNetwork");
    case Code::HostUnreachable:
        return QStringLiteral("HostUnreachable");
    case Code::InvalidUrl:
        return QStringLiteral("InvalidUrl");
    case Code::ConnectionFailed:
        return QStringLiteral("ConnectionFailed");
    case Code::TimedOut:
        return QStringLiteral("TimedOut");
    case Code::HttpStatus:
        return QStringLiteral("HttpStatus");
    case Code::NotXml:
        return QStringLiteral("NotXml");
    case Code::TooLarge:
        return QStringLiteral("TooLarge");
    case Code::PlainHttp:
        return QStringLiteral("PlainHttp");
    case Code::Unwritable:
        return QStringLiteral("Unwritable");
    }
    // Reached only for a value outside the enumerators, which gives an empty name.
    return QString();
}

QString SoapError::description() const {
    // For example, code TimedOut with reason "late" gives "TimedOut: late".
    return QStringLiteral("%1: %2").arg(codeName(), reason);
}
