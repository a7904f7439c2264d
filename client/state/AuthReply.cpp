/*
 * Gives the process its one AuthReply and puts every reply element back to zero or a null string.
 */
#include "client/state/AuthReply.h"

AuthReply& AuthReply::shared() {
    static AuthReply instance;
    return instance;
}

void AuthReply::reset() {
    fileId = 0;
    releaseCode.set(QString());
    updateAvailable.set(QString());
    valid.set(QString());
    pSIPs.set(QString());
    pSSelectionLogic.set(QString());
    message.set(QString());
}
