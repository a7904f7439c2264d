#pragma once

#include <QString>

// How the SOAP endpoints are chosen. The service's by the configured environment and the
// alternate-server flag, the print server's from the print-server text of the last generateID
// reply. The classes that call the service (sign-in and the two finalisations) choose through
// here before they make a proxy, since a proxy takes the endpoint when it is made.
class ServiceEndpointChoice {
public:
    enum Environment { DEV = 0, STAGING = 1, PROD = 2, TEST = 3 };

    // BundleConfig Environment: "PROD" 2, "DEV" 0, "STAGING" 1, "TEST" 3, anything else 2.
    static int getEnvironmentfromLocaxml();
    // The service endpoint for the environment and flag; stored in ServiceEndpoints serverUrl.
    static QString getMainServerUrl(bool dr);
    // "https://" + the whole pSIPs text of the last reply + "/ps/kest2ps.php" (with the print
    // server port setting, when one is set, after the text); stored in ServiceEndpoints
    // psServerUrl.
    static QString getPrintServerUrl();
    // The same endpoint for one named print server (the one a job was uploaded to).
    static QString getPrintServerUrl(const QString& printServer);

    // The endpoint table itself.
    static QString serviceUrl(int environment, bool dr);

    static constexpr const char* kServicePath = "/KEST-WS/KestWSService?wsdl";
    static constexpr const char* kPrintServerPath = "/ps/kest2ps.php";
};
