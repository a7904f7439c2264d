/*
 * Gives the one shared endpoint record; reset empties both URLs and clears both flags.
 */
#include "client/state/ServiceEndpoints.h"

ServiceEndpoints& ServiceEndpoints::shared() {
    static ServiceEndpoints instance;
    return instance;
}

void ServiceEndpoints::reset() {
    serverUrl.set(QString());
    psServerUrl.set(QString());
    dr = false;
    replyReceived = false;
}
