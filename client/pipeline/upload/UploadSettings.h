#pragma once

#include <QString>

// Settings behind the SFTP upload: what the client used to carry built in (the login key, the
// port, the account), read from the user defaults with those values as defaults, plus the
// known-hosts file the print servers' host keys are checked against.
class UploadSettings {
public:
    // File of the private login key ("sftpPrivateKeyFile"); default the bundle resource
    // "id_rsa" of type "prod". A null text when neither is there.
    static QString privateKeyFile();
    // OpenSSH known-hosts file of the print servers ("sftpKnownHostsFile"); default the bundle
    // resource "known_hosts" of type "prod". A null text when neither is there: every server
    // is then refused.
    static QString knownHostsFile();
    // SSH port of the print servers ("sftpPort", 22).
    static int port();
    // Account on the print servers ("sftpUserName", "kestquor").
    static QString userName();

    // Pause before upload try n+1 (n >= 1): "sftpRetryFirstSeconds" (2) doubled at each try,
    // at most "sftpRetryLimitSeconds" (16). A print server restarting then costs the job a
    // wait, not its failure.
    static int retryPauseMs(int failedTries);
    // Upload tries of one job: "sftpUploadTries" (5), never fewer than `configuredTries`, the
    // configuration's tries. With the pauses above five tries span 30 s.
    static int uploadTries(int configuredTries);

    static constexpr const char* kPrivateKeyFileKey = "sftpPrivateKeyFile";
    static constexpr const char* kKnownHostsFileKey = "sftpKnownHostsFile";
    static constexpr const char* kPortKey = "sftpPort";
    static constexpr const char* kUserNameKey = "sftpUserName";
    static constexpr const char* kRetryFirstSecondsKey = "sftpRetryFirstSeconds";
    static constexpr const char* kRetryLimitSecondsKey = "sftpRetryLimitSeconds";
    static constexpr const char* kUploadTriesKey = "sftpUploadTries";
};
