#pragma once

#include "platform/foundation/Guarded.h"
#include <QString>

// The values read once per process from the bundle's properties and location files, plus the
// password that goes with `username`. One shared copy per process; members are read and written
// from several threads.
class BundleConfig {
public:
    BundleConfig() { reset(); }
    static BundleConfig& shared();

    // Back to the start values (a new process, or a test).
    void reset();

    Guarded<QString> extsInParameter;
    Guarded<QString> username;
    Guarded<QString> networkUser;
    Guarded<QString> showShibboleth;
    Guarded<QString> maxTriesForUploading;
    Guarded<QString> passwordLabel;
    Guarded<QString> locaFilePath;
    Guarded<QString> alwaysDeleteFiles;
    Guarded<QString> configFilesDir;
    Guarded<QString> allowGuestLogin;
    Guarded<QString> pathToKey;
    Guarded<QString> propertiesFilePath;
    Guarded<QString> usernameLabel;
    Guarded<QString> defaultShibbUrl;
    Guarded<QString> allowedDocs;
    Guarded<QString> shibbolethLoginLabel;
    Guarded<QString> uploadFilesDir;
    Guarded<QString> timeDelayForRetriesInSec;
    Guarded<QString> Name;
    Guarded<QString> MothershipIP;
    Guarded<QString> PCType;
    Guarded<QString> Environment;
    Guarded<QString> LocationID;
    Guarded<QString> SubLocationID;
    Guarded<QString> userPassword;
};
