#pragma once

#include "platform/foundation/Guarded.h"

#include <QString>

// The client's version text, stored once at launch and read by the requests and reports that
// carry it. One instance per process.
class AppVersionNumber {
public:
    static AppVersionNumber& sharedInstanceWelcome();

    void setVersionNumber(const QString& verNo);
    // Null until the launch stored it.
    QString getVersionNumber() const;

private:
    AppVersionNumber() = default;
    Guarded<QString> versionNumber;
};
