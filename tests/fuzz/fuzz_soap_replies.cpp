// The service's replies as the client reads them: the fault reader on the raw bytes, then the
// authorisation, finalisation and escaped-payload readers on the decoded text.
#include "client/pipeline/authorisation/QuorWS1Auth.h"
#include "client/pipeline/upload/FinalizeReplyReader.h"
#include "client/service/EscapedPayloadReader.h"
#include "platform/net/SoapFault.h"

#include <QByteArray>
#include <QString>

#include <libxml/xmlerror.h>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A set zone spares each local time a look at the zone file.
    qputenv("TZ", "UTC");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (SoapFault::isXml(body)) {
        SoapFault::fromResponse(body);
    }
    const QString reply = QString::fromUtf8(body);
    QuorWS1Auth().parsevalues(reply);
    FinalizeReplyReader().read(reply);
    EscapedPayloadReader everything([](const QString&, const QString&) { return true; });
    everything.read(reply);
    EscapedPayloadReader nothing([](const QString&, const QString&) { return false; });
    nothing.read(reply);
    // The XML library keeps a copy of the last error between runs; freed here, a run's
    // allocations and frees balance and the fuzzer does not run the input again to look for a
    // leak that is not there.
    xmlResetLastError();
    return 0;
}
