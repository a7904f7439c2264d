#include "client/state/AppVersionNumber.h"

#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"

AppVersionNumber& AppVersionNumber::sharedInstanceWelcome() {
    Logger::log(QStringLiteral("AppVersionNumber:: sharedInstanceWelcome: starts"));
    // A function-local static is made exactly once, even when threads race to the first call.
    static AppVersionNumber instance;
    return instance;
}

void AppVersionNumber::setVersionNumber(const QString& verNo) {
    ScopedTrace trace("AppVersionNumber", "setVersionNumber");
    trace.log(QStringLiteral("Input -> verNo:%1").arg(verNo));
    versionNumber.set(verNo);
}

QString AppVersionNumber::getVersionNumber() const {
    Logger::log(QStringLiteral("AppVersionNumber:: getVersionNumber: starts"));
    return versionNumber.get();
}
