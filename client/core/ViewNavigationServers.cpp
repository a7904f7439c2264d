#include "client/core/ViewNavigation.h"

#include "client/core/state/PrintServerList.h"
#include "platform/foundation/ScopedTrace.h"

void ViewNavigation::transformIPs(const QString& pSIPs) {
    ScopedTrace trace("ViewNavigation", "transformIPs");
    // Empty parts are kept: the upload's server choice counts them as the service sent them.
    PrintServerList::shared().ips.set(pSIPs.isNull() ? QStringList()
                                                     : pSIPs.split(QLatin1Char('^')));
}
