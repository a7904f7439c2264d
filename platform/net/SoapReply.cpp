/*
 * Describes a reply for the log, using whichever alternative it holds.
 */
#include "platform/net/SoapReply.h"

QString SoapReply::description() const {
    if (isText()) {
        return text();
    }
    if (isFault()) {
        return fault().description();
    }
    return error().description();
}
