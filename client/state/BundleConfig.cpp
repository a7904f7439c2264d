/*
 * Gives the process its one BundleConfig and clears every value back to a null string; nothing
 * here reads the properties or location files.
 */
#include "client/state/BundleConfig.h"

BundleConfig& BundleConfig::shared() {
    static BundleConfig instance;
    return instance;
}

// Each member goes back to a null QString, so any value read afterwards is null until something
// sets it again.
void BundleConfig::reset() {
    extsInParameter.set(QString());
    username.set(QString());
    networkUser.set(QString());
    showShibboleth.set(QString());
    maxTriesForUploading.set(QString());
    passwordLabel.set(QString());
    locaFilePath.set(QString());
    alwaysDeleteFiles.set(QString());
    configFilesDir.set(QString());
    allowGuestLogin.set(QString());
    pathToKey.set(QString());
    propertiesFilePath.set(QString());
    usernameLabel.set(QString());
    defaultShibbUrl.set(QString());
    allowedDocs.set(QString());
    shibbolethLoginLabel.set(QString());
    uploadFilesDir.set(QString());
    timeDelayForRetriesInSec.set(QString());
    Name.set(QString());
    MothershipIP.set(QString());
    PCType.set(QString());
    Environment.set(QString());
    LocationID.set(QString());
    SubLocationID.set(QString());
    userPassword.set(QString());
}
