#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class SshKey;
class SftpProgressHandler;
class SftpUploadShare;

// An SFTP session over libssh2 for uploading files: a TCP connection with a connect time-out,
// the server's host key checked against a known-hosts file, public-key login, and uploads
// with progress and abort. Every blocking step is bounded: the connect time-out covers the
// connection, the key exchange and the login; the idle time-out covers every later wait for
// the server. Keep-alive messages go out at the heartbeat while a transfer runs.
//
// One instance is one session, used on one thread. A step that fails leaves its reason in
// lastErrorText(); later steps of a session that never connected fail at once. A large file goes
// over further sessions to the same server at once (setParallelStreams), which the upload opens,
// runs on threads of its own and closes before it returns.
class SftpClient {
public:
    SftpClient();
    ~SftpClient();
    SftpClient(const SftpClient&) = delete;
    SftpClient& operator=(const SftpClient&) = delete;

    // Verbose lines about every step go to the log (standard error).
    void setVerboseLogging(bool on) { verbose_ = on; }
    void setHeartbeatMs(int ms) { heartbeatMs_ = ms; }
    void setConnectTimeoutMs(int ms) { connectTimeoutMs_ = ms; }
    // Takes effect at once when the session is already logged in.
    void setIdleTimeoutMs(int ms);
    // OpenSSH known_hosts file the server's key must be listed in. A server whose key is not
    // listed (or no file) or is listed with another key is refused.
    void setKnownHostsFile(const QString& path) { knownHostsFile_ = path; }

    // Connects, agrees keys and checks the server's host key.
    bool connect(const QString& host, int port);
    bool isConnected() const;
    // Logs in with the key; the key's public half is derived from it.
    bool authenticatePk(const QString& userName, const SshKey& key);
    bool isAuthenticated() const { return authenticated_; }
    // Starts the SFTP subsystem.
    bool initializeSftp();
    // The server's absolute form of a path ("." gives the login folder); null on failure.
    QString realPath(const QString& path);
    // Files of at least fromBytes go over up to `streams` sessions at once: this one and further
    // logins to the same server with the same key, each on a thread of its own writing its own
    // parts of the file, so that one session's encryption does not bound the upload. A further
    // session that does not start leaves its parts to the others; a failure in any of them fails
    // the upload. 1 keeps every upload on this session. By default three sessions (at most one
    // per core) from 64 MiB.
    void setParallelStreams(int streams, std::uint64_t fromBytes);
    // Progress and abort go to the handler (not owned; may be null).
    void setEventCallback(SftpProgressHandler* handler) { handler_ = handler; }
    // Writes the local file to the remote path, replacing what is there. A transfer that fails
    // or is aborted leaves no partial file behind where the server still answers. The handler
    // is called on this thread only, whatever the number of sessions.
    bool uploadFileByName(const QString& remotePath, const QString& localPath);
    // Ends the session politely. The destructor does the same.
    void disconnect();

    // Why the last step failed; empty after a step that succeeded.
    QString lastErrorText() const { return lastErrorText_; }
    // The server key's SHA-256 fingerprint ("SHA256:<base64>"), once connected.
    QString hostKeyFingerprint() const { return hostKeyFingerprint_; }
    std::uint64_t bytesUploaded() const { return bytesUploaded_; }
    // The cipher and the MAC the key exchange agreed on for what this client sends ("aes128-ctr",
    // "hmac-sha2-256"), once connected; empty before.
    QString cipher() const;
    QString mac() const;

private:
    struct Handles;

    bool fail(const QString& why, bool withSessionError = false);
    void verbose(const QString& line) const;
    bool checkHostKey(const QString& host, int port);
    QString agreedMethod(int methodType) const;
    QString sessionError() const;
    QString sftpError() const;
    void markBrokenIfTransportFailed();
    // Writes the parts of the local file the share gives to `stream` through the open remote
    // file; between() runs before every write call and stops the stream when it says false.
    bool writeParts(SftpUploadShare& share, int stream, int localFd, const QString& localPath,
                    const QString& remotePath, const std::function<bool()>& between);
    // On a further session's thread: logs in like the session that made it, then writes parts
    // of the remote file the calling session created, until none are left.
    void helpUpload(const SftpClient& lead, const QString& remotePath, int localFd,
                    const QString& localPath);

    bool verbose_ = false;
    int heartbeatMs_ = 1000;
    int connectTimeoutMs_ = 8000;
    int idleTimeoutMs_ = 20000;
    QString knownHostsFile_;
    SftpProgressHandler* handler_ = nullptr;

    int parallelStreams_ = 1;
    std::uint64_t parallelFromBytes_ = 0;
    // Set on a further session of an upload: its sockets can be cut by the upload.
    SftpUploadShare* share_ = nullptr;
    int shareStream_ = 0;

    std::unique_ptr<Handles> handles_;
    bool authenticated_ = false;
    // What further sessions log in with; wiped at disconnect.
    QString host_;
    int port_ = 0;
    QString userName_;
    std::unique_ptr<SshKey> loginKey_;
    QString lastErrorText_;
    QString hostKeyFingerprint_;
    QString hostLabel_;
    std::uint64_t bytesUploaded_ = 0;
};
