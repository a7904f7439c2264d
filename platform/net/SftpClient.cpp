/*
 * Uploads files over SFTP with libssh2 on blocking sockets. connect resolves the host and connects
 * within a deadline, performs the SSH handshake and checks the server's key against a known-hosts
 * file; authenticatePk logs in with a key, initializeSftp starts the subsystem, and
 * uploadFileByName creates the remote file and writes it through writeParts. For a large file,
 * when a login key was kept, further SftpClient objects on their own threads log in again through
 * helpUpload and write parts claimed from a shared SftpUploadShare, while the lead session reports
 * progress, keeps its server awake and closes the file last. Failures go through fail, which
 * records the text and, on transport errors, marks the handles broken so teardown does not wait on
 * a dead peer.
 */
#include "platform/net/SftpClient.h"

#include "platform/foundation/Logger.h"
#include "platform/net/SftpProgressHandler.h"
#include "platform/net/SftpUploadShare.h"
#include "platform/net/SshKey.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libssh2.h>
#include <libssh2_sftp.h>
#include <limits>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Bytes kept in flight: each write call hands libssh2 the bytes not yet acknowledged plus new
// ones, so the pipeline of SFTP write requests never drains between pieces. A megabyte stays
// below the server's channel window (OpenSSH: 2 MiB), past which the writes stall.
constexpr std::size_t kInFlight = 1024 * 1024;
// Room to read ahead of what is in flight; the unacknowledged rest moves to the front once a
// window's worth has been acknowledged.
constexpr std::size_t kBufferSize = 2 * kInFlight;
// One session's encryption runs at a few hundred MB/s on one core; a large file goes over this
// many sessions at once. Below the size, the further logins cost more than they save.
constexpr int kParallelStreams = 3;
// Files of at least 64 MiB are split over several sessions, when uploadFileByName's other
// conditions hold.
constexpr std::uint64_t kParallelFromBytes = 64 * 1024 * 1024;

// libssh2_init runs once per process however many clients are made, helper clients on other
// threads included; call_once makes concurrent first callers wait for it.
void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { libssh2_init(0); });
}

// Sends the SSH disconnect message before freeing the session, so the server sees an orderly
// close.
struct SessionFree {
    void operator()(LIBSSH2_SESSION* session) const {
        libssh2_session_disconnect(session, "Normal Shutdown");
        libssh2_session_free(session);
    }
};
struct SftpFree {
    void operator()(LIBSSH2_SFTP* sftp) const { libssh2_sftp_shutdown(sftp); }
};
struct SftpHandleFree {
    void operator()(LIBSSH2_SFTP_HANDLE* handle) const { libssh2_sftp_close_handle(handle); }
};
struct KnownHostsFree {
    void operator()(LIBSSH2_KNOWNHOSTS* hosts) const { libssh2_knownhost_free(hosts); }
};

// A socket of a further session of an upload is watched by the upload's share, which may cut it
// from another thread; it is unwatched before it is closed, so no other file gets cut.
class Socket {
public:
    Socket() = default;
    // A socket made with a share is watched from the start through reset.
    Socket(int fd, SftpUploadShare* share, int stream) : share_(share), stream_(stream) {
        reset(fd);
    }
    ~Socket() { reset(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Only records the share and stream; the descriptor is watched on the next reset.
    void watchBy(SftpUploadShare* share, int stream) {
        share_ = share;
        stream_ = stream;
    }
    // The watch stays for the next owner, which watches the same share.
    int release() { return std::exchange(fd_, -1); }
    // Any old descriptor is unwatched and closed before the new one is stored and watched; reset()
    // with no argument just closes.
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            if (share_) {
                share_->unwatchSocket(stream_, fd_);
            }
            ::close(fd_);
        }
        fd_ = fd;
        if (fd_ >= 0 && share_) {
            share_->watchSocket(stream_, fd_);
        }
    }
    // Every later read or write fails at once, so a library that still wants to talk to a
    // dead peer while tearing down does not wait for it.
    void shutdownBoth() {
        if (fd_ >= 0) {
            ::shutdown(fd_, SHUT_RDWR);
        }
    }

private:
    SftpUploadShare* share_ = nullptr;
    int stream_ = 0;
    int fd_ = -1;
};

// Owns a descriptor opened for reading; a negative one, from a failed open, is kept but never
// closed.
class LocalFile {
public:
    explicit LocalFile(int fd) : fd_(fd) {}
    ~LocalFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Maps the session's host-key type to the key bit the known-hosts check needs; the ECDSA and
// Ed25519 cases exist only when the libssh2 headers define them, and other types give
// LIBSSH2_KNOWNHOST_KEY_UNKNOWN.
int knownHostKeyBit(int hostKeyType) {
    switch (hostKeyType) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
    case LIBSSH2_HOSTKEY_TYPE_DSS:
        return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
#ifdef LIBSSH2_HOSTKEY_TYPE_ECDSA_256
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
#endif
#ifdef LIBSSH2_HOSTKEY_TYPE_ED25519
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return LIBSSH2_KNOWNHOST_KEY_ED25519;
#endif
    default:
        return LIBSSH2_KNOWNHOST_KEY_UNKNOWN;
    }
}

// Host-key algorithm names for a known-hosts key type, so that the key exchange asks the
// server for the kind of key the file holds for it.
QStringList hostKeyMethods(int knownHostTypeMask) {
    // The mask keeps only the key-type bits of the entry's typemask. For RSA the SHA-2 signature
    // names come before ssh-rsa, and any other type gives an empty list, which adds nothing.
    switch (knownHostTypeMask & LIBSSH2_KNOWNHOST_KEY_MASK) {
    case LIBSSH2_KNOWNHOST_KEY_SSHRSA:
        return {QStringLiteral("rsa-sha2-512"), QStringLiteral("rsa-sha2-256"),
                QStringLiteral("ssh-rsa")};
    case LIBSSH2_KNOWNHOST_KEY_SSHDSS:
        return {QStringLiteral("ssh-dss")};
    case LIBSSH2_KNOWNHOST_KEY_ECDSA_256:
        return {QStringLiteral("ecdsa-sha2-nistp256")};
    case LIBSSH2_KNOWNHOST_KEY_ECDSA_384:
        return {QStringLiteral("ecdsa-sha2-nistp384")};
    case LIBSSH2_KNOWNHOST_KEY_ECDSA_521:
        return {QStringLiteral("ecdsa-sha2-nistp521")};
    case LIBSSH2_KNOWNHOST_KEY_ED25519:
        return {QStringLiteral("ssh-ed25519")};
    default:
        return {};
    }
}

// Unlisted status codes are shown by number, e.g. "status 9".
QString sftpStatusName(unsigned long code) {
    switch (code) {
    case LIBSSH2_FX_EOF:
        return QStringLiteral("end of file");
    case LIBSSH2_FX_NO_SUCH_FILE:
        return QStringLiteral("no such file");
    case LIBSSH2_FX_PERMISSION_DENIED:
        return QStringLiteral("permission denied");
    case LIBSSH2_FX_FAILURE:
        return QStringLiteral("failure");
    case LIBSSH2_FX_NO_SUCH_PATH:
        return QStringLiteral("no such path");
    case LIBSSH2_FX_NO_SPACE_ON_FILESYSTEM:
        return QStringLiteral("no space on the file system");
    case LIBSSH2_FX_QUOTA_EXCEEDED:
        return QStringLiteral("quota exceeded");
    case LIBSSH2_FX_WRITE_PROTECT:
        return QStringLiteral("write protected");
    default:
        return QStringLiteral("status %1").arg(code);
    }
}

} // namespace

struct SftpClient::Handles {
    Socket socket;
    std::unique_ptr<LIBSSH2_SESSION, SessionFree> session;
    std::unique_ptr<LIBSSH2_SFTP, SftpFree> sftp;
    // The remote file an upload writes.
    std::unique_ptr<LIBSSH2_SFTP_HANDLE, SftpHandleFree> file;
    bool broken = false;

    // When the transport broke, the socket is shut down first so the disconnect message and the
    // closes fail at once instead of waiting for a time-out. The remote file, the SFTP channel and
    // the session are then freed inner first; the socket member, declared first, is closed last.
    ~Handles() {
        if (broken) {
            socket.shutdownBoth();
        }
        file.reset();
        sftp.reset();
        session.reset();
    }
};

// At most three streams and never more than the machine's ideal thread count, with at least one: a
// two-core machine gets 2, an eight-core one 3.
SftpClient::SftpClient()
    : parallelStreams_(std::min(kParallelStreams, std::max(1, QThread::idealThreadCount()))),
      parallelFromBytes_(kParallelFromBytes) {
    initialiseLibrary();
}

void SftpClient::setParallelStreams(int streams, std::uint64_t fromBytes) {
    // A count below 1 becomes 1; fromBytes 0 lets every file go parallel, which still needs a kept
    // login key.
    parallelStreams_ = std::max(1, streams);
    parallelFromBytes_ = fromBytes;
}

SftpClient::~SftpClient() {
    disconnect();
}

void SftpClient::verbose(const QString& line) const {
    if (verbose_) {
        Logger::log(QStringLiteral("SftpClient: ") + line);
    }
}

// Empty without a session or when libssh2 reports no error; otherwise the library's message
// followed by its error code.
QString SftpClient::sessionError() const {
    if (!handles_ || !handles_->session) {
        return {};
    }
    char* message = nullptr;
    int length = 0;
    const int code = libssh2_session_last_error(handles_->session.get(), &message, &length, 0);
    if (code == 0 || !message) {
        return {};
    }
    return QStringLiteral("%1 (libssh2 %2)").arg(QString::fromUtf8(message, length)).arg(code);
}

QString SftpClient::sftpError() const {
    if (!handles_ || !handles_->sftp) {
        return {};
    }
    // The last SFTP status as text, meaningful only after an SFTP-level failure.
    return sftpStatusName(libssh2_sftp_last_error(handles_->sftp.get()));
}

// Only time-outs and socket errors mark the handles broken; a refused login or an SFTP error
// leaves the session usable. Once broken, isConnected is false.
void SftpClient::markBrokenIfTransportFailed() {
    if (!handles_ || !handles_->session) {
        return;
    }
    const int code = libssh2_session_last_errno(handles_->session.get());
    if (code == LIBSSH2_ERROR_TIMEOUT || code == LIBSSH2_ERROR_SOCKET_SEND ||
        code == LIBSSH2_ERROR_SOCKET_RECV || code == LIBSSH2_ERROR_SOCKET_DISCONNECT ||
        code == LIBSSH2_ERROR_SOCKET_TIMEOUT) {
        handles_->broken = true;
    }
}

// Always returns false, so callers can return its result directly. With withSessionError the
// library's last error is appended and a broken transport is noted.
bool SftpClient::fail(const QString& why, bool withSessionError) {
    lastErrorText_ = why;
    if (withSessionError) {
        const QString detail = sessionError();
        if (!detail.isEmpty()) {
            lastErrorText_ += QStringLiteral(": ") + detail;
        }
        markBrokenIfTransportFailed();
    }
    verbose(lastErrorText_);
    return false;
}

bool SftpClient::isConnected() const {
    return handles_ && handles_->session && !handles_->broken;
}

bool SftpClient::connect(const QString& host, int port) {
    // Any earlier session goes first, together with its login and its kept key.
    disconnect();
    lastErrorText_.clear();
    hostKeyFingerprint_.clear();
    // The label has the form known-hosts files use: the bare host on port 22, otherwise
    // "[host]:port", e.g. "[host]:2222".
    hostLabel_ = port == 22 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
    host_ = host;
    port_ = port;
    verbose(QStringLiteral("connecting to %1 (connect time-out %2 ms, idle time-out %3 ms, "
                           "heartbeat %4 ms)")
                .arg(hostLabel_)
                .arg(connectTimeoutMs_)
                .arg(idleTimeoutMs_)
                .arg(heartbeatMs_));
    // A port of 0, a negative one or one above 65535 fails before any name lookup.
    if (host.isEmpty() || port <= 0 || port > 65535) {
        return fail(
            QStringLiteral("No server to connect to (\"%1\", port %2)").arg(host).arg(port));
    }
    QElapsedTimer clock;
    clock.start();
    // One deadline for every address tried and for the handshake, never below 0: with a 10-second
    // time-out and a first address refused after 2 seconds, the next address gets 8 seconds and
    // the handshake whatever is left.
    auto remainingMs = [&] { return std::max<qint64>(0, connectTimeoutMs_ - clock.elapsed()); };

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is the port written as digits, so no service-name lookup is needed.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray service = QByteArray::number(port);
    const int resolved =
        ::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &found);
    if (resolved != 0) {
        return fail(QStringLiteral("Cannot resolve %1: %2")
                        .arg(host, QString::fromLocal8Bit(::gai_strerror(resolved))));
    }
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);

    auto handles = std::make_unique<Handles>();
    QString connectError = QStringLiteral("no address");
    // Addresses are tried in the order the resolver gives them; the loop stops at the first one
    // that connects.
    for (addrinfo* address = found; address && !handles->socket.valid();
         address = address->ai_next) {
        // Non-blocking so the connect can be bounded by poll; close-on-exec so the descriptor does
        // not leak into child processes. For a helper it is watched by the share from the start.
        Socket candidate(::socket(address->ai_family,
                                  address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                  address->ai_protocol),
                         share_, shareStream_);
        if (!candidate.valid()) {
            connectError = errnoText(errno);
            continue;
        }
        int rc = ::connect(candidate.get(), address->ai_addr, address->ai_addrlen);
        // A non-blocking connect in progress is waited for until the socket is writable, with
        // EINTR retried against the remaining time; SO_ERROR then gives its outcome.
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd waiter{candidate.get(), POLLOUT, 0};
            do {
                rc = ::poll(&waiter, 1, static_cast<int>(remainingMs()));
            } while (rc < 0 && errno == EINTR);
            // Poll returning 0 means the deadline ran out for this address; the next one is tried
            // with whatever time is left, possibly none.
            if (rc == 0) {
                connectError =
                    QStringLiteral("connection timed out after %1 ms").arg(connectTimeoutMs_);
                continue;
            }
            int soError = 0;
            socklen_t length = sizeof soError;
            ::getsockopt(candidate.get(), SOL_SOCKET, SO_ERROR, &soError, &length);
            // errno takes the socket error so the failure branch below reports it.
            rc = soError == 0 ? 0 : -1;
            errno = soError;
        }
        if (rc != 0) {
            connectError = errnoText(errno);
            continue;
        }
        // Back to blocking mode for libssh2, whose time-outs bound the reads and writes from here
        // on; TCP_NODELAY keeps small SSH packets from being held back.
        const int flags = ::fcntl(candidate.get(), F_GETFL);
        ::fcntl(candidate.get(), F_SETFL, flags & ~O_NONBLOCK);
        const int one = 1;
        ::setsockopt(candidate.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        handles->socket.watchBy(share_, shareStream_);
        // The descriptor moves to the handles without being closed; the emptied candidate then has
        // nothing to close.
        handles->socket.reset(candidate.release());
    }
    if (!handles->socket.valid()) {
        return fail(QStringLiteral("Cannot connect to %1: %2").arg(hostLabel_, connectError));
    }
    verbose(
        QStringLiteral("TCP connection to %1 made in %2 ms").arg(hostLabel_).arg(clock.elapsed()));

    handles->session.reset(libssh2_session_init());
    if (!handles->session) {
        return fail(QStringLiteral("Cannot start an SSH session"));
    }
    // The handles are installed before the handshake so a failure can read the session's error
    // text through sessionError.
    handles_ = std::move(handles);
    LIBSSH2_SESSION* session = handles_->session.get();
    libssh2_session_set_blocking(session, 1);

    // Ask for the kind of host key the known-hosts file holds for this server. (The list
    // belongs to the session and must go before it.)
    {
        // The known-hosts list belongs to the session and is freed at the end of this block,
        // before the session can be.
        std::unique_ptr<LIBSSH2_KNOWNHOSTS, KnownHostsFree> hosts(libssh2_knownhost_init(session));
        if (hosts && !knownHostsFile_.isEmpty()) {
            libssh2_knownhost_readfile(hosts.get(), QFile::encodeName(knownHostsFile_).constData(),
                                       LIBSSH2_KNOWNHOST_FILE_OPENSSH);
            QStringList methods;
            libssh2_knownhost* entry = nullptr;
            while (libssh2_knownhost_get(hosts.get(), &entry, entry) == 0) {
                const QString name = entry->name ? QString::fromUtf8(entry->name) : QString();
                // Only entries whose comma-separated names include the label count, so a server on
                // a non-standard port matches its "[host]:port" form.
                if (name.split(QLatin1Char(',')).contains(hostLabel_)) {
                    for (const QString& method : hostKeyMethods(entry->typemask)) {
                        if (!methods.contains(method)) {
                            methods << method;
                        }
                    }
                }
            }
            // With no matching entry the library's default host-key preferences stay in place.
            if (!methods.isEmpty()) {
                libssh2_session_method_pref(session, LIBSSH2_METHOD_HOSTKEY,
                                            methods.join(QLatin1Char(',')).toLatin1().constData());
            }
        }
    }

    // The handshake gets what is left of the connect deadline, at least 1 ms, so a spent deadline
    // does not become a time-out of 0.
    libssh2_session_set_timeout(session, static_cast<long>(std::max<qint64>(1, remainingMs())));
    if (libssh2_session_handshake(session, handles_->socket.get()) != 0) {
        const bool ok =
            fail(QStringLiteral("The SSH handshake with %1 failed").arg(hostLabel_), true);
        // Reset only after fail has read the session's error text.
        handles_.reset();
        return ok;
    }
    const char* banner = libssh2_session_banner_get(session);
    verbose(QStringLiteral("server %1 says \"%2\"")
                .arg(hostLabel_, banner ? QString::fromUtf8(banner) : QString()));
    if (!checkHostKey(host, port)) {
        handles_.reset();
        return false;
    }
    // The keepalive interval is in whole seconds, at least 1: a heartbeat of 2500 ms gives 2
    // seconds, one of 500 ms gives 1.
    libssh2_keepalive_config(session, 1, static_cast<unsigned>(std::max(1, heartbeatMs_ / 1000)));
    verbose(QStringLiteral("connected to %1 (%2, %3)").arg(hostLabel_, cipher(), mac()));
    return true;
}

QString SftpClient::cipher() const {
    return agreedMethod(LIBSSH2_METHOD_CRYPT_CS);
}

QString SftpClient::mac() const {
    return agreedMethod(LIBSSH2_METHOD_MAC_CS);
}

// Empty when there is no session or the library names no agreed method.
QString SftpClient::agreedMethod(int methodType) const {
    const char* method = handles_ && handles_->session
                             ? libssh2_session_methods(handles_->session.get(), methodType)
                             : nullptr;
    return method != nullptr ? QString::fromLatin1(method) : QString();
}

bool SftpClient::checkHostKey(const QString& host, int port) {
    LIBSSH2_SESSION* session = handles_->session.get();
    std::size_t keyLength = 0;
    int keyType = 0;
    const char* key = libssh2_session_hostkey(session, &keyLength, &keyType);
    if (!key) {
        return fail(QStringLiteral("The server %1 showed no host key").arg(hostLabel_), true);
    }
    // The SHA-256 hash is 32 raw bytes, written in base64 without padding after "SHA256:", the
    // form OpenSSH fingerprints take; it stays empty when the library gives no hash.
    if (const char* hash = libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA256)) {
        hostKeyFingerprint_ =
            QStringLiteral("SHA256:") +
            QString::fromLatin1(QByteArray(hash, 32).toBase64(QByteArray::OmitTrailingEquals));
    }
    verbose(QStringLiteral("host key of %1: %2").arg(hostLabel_, hostKeyFingerprint_));
    const QString refused = QStringLiteral("; the upload is refused.");
    // Without a known-hosts file no key is accepted, not even on the first connection.
    if (knownHostsFile_.isEmpty()) {
        return fail(QStringLiteral("The host key of %1 (%2) cannot be checked: no known-hosts "
                                   "file is set")
                        .arg(hostLabel_, hostKeyFingerprint_) +
                    refused);
    }
    std::unique_ptr<LIBSSH2_KNOWNHOSTS, KnownHostsFree> hosts(libssh2_knownhost_init(session));
    if (!hosts) {
        return fail(QStringLiteral("Cannot check the host key of %1").arg(hostLabel_));
    }
    const int read =
        libssh2_knownhost_readfile(hosts.get(), QFile::encodeName(knownHostsFile_).constData(),
                                   LIBSSH2_KNOWNHOST_FILE_OPENSSH);
    // A negative count means the file could not be read or parsed, and the key is refused.
    if (read < 0) {
        return fail(QStringLiteral("The host key of %1 (%2) cannot be checked: the known-hosts "
                                   "file %3 cannot be read")
                        .arg(hostLabel_, hostKeyFingerprint_, knownHostsFile_) +
                    refused);
    }
    libssh2_knownhost* match = nullptr;
    const int result = libssh2_knownhost_checkp(
        hosts.get(), host.toUtf8().constData(), port, key, keyLength,
        LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | knownHostKeyBit(keyType),
        &match);
    // Only a match lets the connection on; a changed key, an unknown key and any other result all
    // fail.
    switch (result) {
    case LIBSSH2_KNOWNHOST_CHECK_MATCH:
        verbose(QStringLiteral("host key of %1 matches %2").arg(hostLabel_, knownHostsFile_));
        return true;
    case LIBSSH2_KNOWNHOST_CHECK_MISMATCH:
        return fail(QStringLiteral("The host key of %1 (%2) does not match the one in %3: the "
                                   "server's key has changed or another machine answers")
                        .arg(hostLabel_, hostKeyFingerprint_, knownHostsFile_) +
                    refused);
    case LIBSSH2_KNOWNHOST_CHECK_NOTFOUND:
        return fail(QStringLiteral("The host key of %1 (%2) is unknown: it is not in %3")
                        .arg(hostLabel_, hostKeyFingerprint_, knownHostsFile_) +
                    refused);
    default:
        return fail(QStringLiteral("The host key of %1 could not be checked").arg(hostLabel_) +
                    refused);
    }
}

// Login state is cleared first, so a failed attempt leaves no earlier login or kept key behind.
bool SftpClient::authenticatePk(const QString& userName, const SshKey& key) {
    lastErrorText_.clear();
    authenticated_ = false;
    loginKey_.reset();
    if (!isConnected()) {
        return fail(QStringLiteral("Not connected: cannot log in"));
    }
    LIBSSH2_SESSION* session = handles_->session.get();
    const QByteArray user = userName.toUtf8();
    verbose(QStringLiteral("logging in as \"%1\" with a %2 key").arg(userName, key.form()));
    // The private key is passed from memory with no public key and an empty passphrase.
    const int rc = libssh2_userauth_publickey_frommemory(
        session, user.constData(), static_cast<std::size_t>(user.size()), nullptr, 0,
        key.text().constData(), static_cast<std::size_t>(key.text().size()), "");
    if (rc != 0) {
        return fail(QStringLiteral("Public-key login as \"%1\" at %2 was refused")
                        .arg(userName, hostLabel_),
                    true);
    }
    authenticated_ = true;
    // After login the session's time-out changes from the connect deadline to the idle time-out.
    libssh2_session_set_timeout(session, idleTimeoutMs_);
    // Only a lead session, one without a share, keeps the user name and a copy of the key for
    // helper sessions to log in with; if the copy cannot be made, uploads use a single session.
    if (!share_) {
        userName_ = userName;
        if (auto copy = SshKey::fromPrivateKeyText(key.text())) {
            loginKey_ = std::make_unique<SshKey>(std::move(*copy));
        }
    }
    verbose(QStringLiteral("logged in as \"%1\"").arg(userName));
    return true;
}

bool SftpClient::initializeSftp() {
    lastErrorText_.clear();
    if (!isConnected() || !authenticated_) {
        return fail(QStringLiteral("Not logged in: cannot start SFTP"));
    }
    handles_->sftp.reset(libssh2_sftp_init(handles_->session.get()));
    if (!handles_->sftp) {
        return fail(QStringLiteral("The SFTP subsystem of %1 did not start").arg(hostLabel_), true);
    }
    verbose(QStringLiteral("SFTP started"));
    return true;
}

QString SftpClient::realPath(const QString& path) {
    lastErrorText_.clear();
    if (!isConnected() || !handles_->sftp) {
        fail(QStringLiteral("SFTP is not started: cannot resolve \"%1\"").arg(path));
        return {};
    }
    // The resolved path must fit in 4096 bytes; a longer one comes back as an error.
    std::vector<char> buffer(4096);
    const QByteArray encoded = path.toUtf8();
    const int length = libssh2_sftp_realpath(handles_->sftp.get(), encoded.constData(),
                                             buffer.data(), static_cast<unsigned>(buffer.size()));
    if (length < 0) {
        fail(QStringLiteral("Cannot resolve \"%1\": %2").arg(path, sftpError()), true);
        return {};
    }
    const QString resolved = QString::fromUtf8(buffer.data(), length);
    verbose(QStringLiteral("\"%1\" is \"%2\"").arg(path, resolved));
    return resolved;
}

bool SftpClient::uploadFileByName(const QString& remotePath, const QString& localPath) {
    lastErrorText_.clear();
    bytesUploaded_ = 0;
    if (!isConnected() || !handles_->sftp) {
        return fail(QStringLiteral("SFTP is not started: cannot upload %1").arg(localPath));
    }
    LocalFile local(::open(QFile::encodeName(localPath).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Only regular files are uploaded; directories, devices and pipes are refused.
    if (local.get() < 0 || ::fstat(local.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return fail(QStringLiteral("Cannot read %1: %2").arg(localPath, errnoText(errno)));
    }
    const auto total = static_cast<std::uint64_t>(info.st_size);
    // Example: a 100 MiB file with a kept key and three streams goes over three sessions; a 10 MiB
    // file, or any upload by a helper client, uses one.
    const int streams = total >= parallelFromBytes_ && loginKey_ && !share_ ? parallelStreams_ : 1;
    verbose(QStringLiteral("uploading %1 (%2 bytes) to %3:%4 over %5 session(s)")
                .arg(localPath)
                .arg(total)
                .arg(hostLabel_, remotePath)
                .arg(streams));

    LIBSSH2_SESSION* session = handles_->session.get();
    LIBSSH2_SFTP* sftp = handles_->sftp.get();
    const QByteArray remote = remotePath.toUtf8();
    // Creates the file or truncates an existing one, with owner read and write and read for group
    // and others.
    handles_->file.reset(libssh2_sftp_open_ex(
        sftp, remote.constData(), static_cast<unsigned>(remote.size()),
        LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC,
        LIBSSH2_SFTP_S_IRUSR | LIBSSH2_SFTP_S_IWUSR | LIBSSH2_SFTP_S_IRGRP | LIBSSH2_SFTP_S_IROTH,
        LIBSSH2_SFTP_OPENFILE));
    if (!handles_->file) {
        return fail(
            QStringLiteral("Cannot create %1 on %2: %3").arg(remotePath, hostLabel_, sftpError()),
            true);
    }
    // A transfer that does not finish takes its partial file with it, while the server answers.
    auto removePartial = [&] {
        handles_->file.reset();
        if (isConnected()) {
            libssh2_sftp_unlink_ex(sftp, remote.constData(), static_cast<unsigned>(remote.size()));
        }
    };

    QElapsedTimer clock;
    clock.start();
    SftpUploadShare share(total, streams);
    // The share outlives the further sessions, and they outlive their threads.
    std::vector<std::unique_ptr<SftpClient>> helpers;
    std::vector<std::jthread> threads;
    // Stream 0 is this lead session; streams 1 and up are helpers, each with its own client and
    // thread copying this client's settings.
    for (int stream = 1; stream < streams; ++stream) {
        auto helper = std::make_unique<SftpClient>();
        helper->verbose_ = verbose_;
        helper->heartbeatMs_ = heartbeatMs_;
        helper->connectTimeoutMs_ = connectTimeoutMs_;
        helper->idleTimeoutMs_ = idleTimeoutMs_;
        helper->knownHostsFile_ = knownHostsFile_;
        helper->share_ = &share;
        helper->shareStream_ = stream;
        try {
            // The thread captures locals by reference; they stay valid because the threads are
            // joined before this method returns.
            threads.emplace_back([helper = helper.get(), this, &remotePath, &localPath, &local] {
                helper->helpUpload(*this, remotePath, local.get(), localPath);
            });
        } catch (const std::system_error& error) {
            // Its slice goes to the sessions that run.
            verbose(QStringLiteral("no thread for session %1 of the upload: %2")
                        .arg(stream + 1)
                        .arg(QString::fromLocal8Bit(error.what())));
            // Marking the stream finished keeps the share from waiting for it.
            share.finish(stream);
            continue;
        }
        helpers.push_back(std::move(helper));
    }

    int lastPercent = -1;
    bool abort = false;
    // The handler hears of every acknowledged byte of every session, on this thread only.
    auto between = [&] {
        if (handler_) {
            handler_->AbortCheck(&abort);
            if (!abort) {
                const std::uint64_t done = share.acknowledged();
                // An empty file counts as 100 percent; otherwise e.g. 50 MiB acknowledged of 200
                // MiB gives 25.
                const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
                if (percent != lastPercent) {
                    lastPercent = percent;
                    handler_->PercentDone(percent, &abort);
                }
            }
            if (abort) {
                share.fail(QStringLiteral("The upload of %1 was aborted").arg(localPath));
                return false;
            }
        }
        return true;
    };
    // The lead writes its own parts first, as stream 0, with progress reported between its writes.
    writeParts(share, 0, local.get(), localPath, remotePath, between);
    // The further sessions finish their parts; this one keeps its server awake meanwhile.
    while (!share.settled()) {
        const std::uint64_t seen = share.acknowledged();
        if (!share.stopped()) {
            between();
        }
        // Once the upload stopped or every byte was acknowledged, helpers still logging in are not
        // let in any more.
        if (share.stopped() || seen == total) {
            share.closeToNewStreams();
        }
        int seconds = 0;
        libssh2_keepalive_send(session, &seconds);
        // The handler hears again at the next whole percent, or at the heartbeat.
        const std::uint64_t nextPercent = seen >= total
                                              ? std::numeric_limits<std::uint64_t>::max()
                                              : ((seen * 100 / total + 1) * total + 99) / 100;
        // Waits for that count, for other news from the share or for the heartbeat, at least 100
        // ms.
        share.waitForNews(nextPercent, std::chrono::milliseconds(std::max(100, heartbeatMs_)));
    }
    share.closeToNewStreams();
    // Clearing the jthreads joins them, so no helper touches this client's file or locals
    // afterwards.
    threads.clear();
    bytesUploaded_ = share.acknowledged();
    // A last progress check gives the handler its final chance to abort before the file is closed.
    if (share.stopped() || !between()) {
        // The share's failure text becomes this client's error, logged only when it differs from
        // the one already recorded.
        if (lastErrorText_ != share.failure()) {
            lastErrorText_ = share.failure();
            verbose(lastErrorText_);
        }
        removePartial();
        return false;
    }
    // The handle leaves the handles before it is closed, so it is closed once whether the close
    // succeeds or not.
    const int closed = libssh2_sftp_close_handle(handles_->file.release());
    if (closed != 0) {
        fail(QStringLiteral("Closing %1 on %2 failed").arg(remotePath, hostLabel_), true);
        removePartial();
        return false;
    }
    // The handler hears 100 percent once, if the loop had not reported it yet.
    if (handler_ && lastPercent != 100) {
        handler_->PercentDone(100, &abort);
    }
    const qint64 ms = std::max<qint64>(1, clock.elapsed());
    verbose(QStringLiteral("uploaded %1 bytes to %2:%3 in %4 ms")
                .arg(bytesUploaded_)
                .arg(hostLabel_, remotePath)
                .arg(ms));
    return true;
}

// Claims parts of the upload from the share, reads them into a buffer and hands them to libssh2,
// keeping up to kInFlight bytes pipelined, until the share has nothing more for this stream or the
// upload stops.
bool SftpClient::writeParts(SftpUploadShare& share, int stream, int localFd,
                            const QString& localPath, const QString& remotePath,
                            const std::function<bool()>& between) {
    LIBSSH2_SESSION* session = handles_->session.get();
    LIBSSH2_SFTP_HANDLE* file = handles_->file.get();
    // Records the failure here and in the share, so every session of the upload stops.
    auto stop = [&](const QString& why, bool withSessionError) {
        fail(why, withSessionError);
        share.fail(lastErrorText_);
        return false;
    };
    // pread at absolute offsets leaves no shared file position, so several sessions can read the
    // same descriptor at once; short reads are continued, and a read of 0 means the file got
    // shorter.
    auto readPart = [&](const SftpUploadShare::Part& part, char* into) {
        std::size_t done = 0;
        while (done < part.size()) {
            const ssize_t n = ::pread(localFd, into + done, part.size() - done,
                                      static_cast<off_t>(part.from + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return stop(QStringLiteral("Cannot read %1: %2")
                                .arg(localPath, n < 0 ? errnoText(errno)
                                                      : QStringLiteral("it got shorter while it "
                                                                       "was uploaded")),
                            false);
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    };

    std::vector<char> buffer(kBufferSize);
    std::size_t start = 0;      // first byte not yet acknowledged
    std::size_t end = 0;        // end of the bytes read
    std::uint64_t position = 0; // where buffer[start] goes in the remote file
    for (;;) {
        // Checked before every write, so an abort or another session's failure ends this stream
        // within one round.
        if (share.stopped() || !between()) {
            return false;
        }
        // With nothing in flight any part of the file may be claimed; otherwise only a
        // continuation of the bytes already held may be.
        if (start == end) {
            // Nothing in flight: the stream may go on anywhere in the file.
            const std::optional<SftpUploadShare::Part> part =
                share.claim(stream, buffer.size(), true);
            // No part left for this stream: it succeeded unless the upload was stopped.
            if (!part) {
                return !share.stopped();
            }
            // The remote position moves only when the new part does not follow the last byte
            // written.
            if (part->from != position) {
                libssh2_sftp_seek64(file, part->from);
                position = part->from;
            }
            start = 0;
            end = 0;
            if (!readPart(*part, buffer.data())) {
                return false;
            }
            end = part->size();
        } else {
            // With a 2 MiB buffer and a 1 MiB window, the unacknowledged rest moves to the front
            // once start reaches 1 MiB.
            if (start >= buffer.size() - kInFlight) {
                // Once a whole window was acknowledged: at most a window moves per window sent.
                // libssh2 keeps its own copy of what it sent; only the offsets must stay the same.
                std::memmove(buffer.data(), buffer.data() + start, end - start);
                end -= start;
                start = 0;
            }
            if (end < buffer.size()) {
                // More of its own slice, right after what it holds.
                if (const std::optional<SftpUploadShare::Part> part =
                        share.claim(stream, buffer.size() - end, false)) {
                    if (!readPart(*part, buffer.data() + end)) {
                        return false;
                    }
                    end += part->size();
                }
            }
        }
        // Sends what is new in this call and returns once the oldest requests are answered.
        const ssize_t written =
            libssh2_sftp_write(file, buffer.data() + start, std::min(end - start, kInFlight));
        if (written < 0) {
            const QString status = written == LIBSSH2_ERROR_SFTP_PROTOCOL
                                       ? QStringLiteral(" (%1)").arg(sftpError())
                                       : QString();
            return stop(QStringLiteral("Writing %1 on %2 failed after %3 of %4 bytes%5")
                            .arg(remotePath, hostLabel_)
                            .arg(share.acknowledged())
                            .arg(share.size())
                            .arg(status),
                        true);
        }
        start += static_cast<std::size_t>(written);
        position += static_cast<std::uint64_t>(written);
        // Acknowledged bytes count towards the share's total, which drives the lead's progress and
        // every session's wait for the end.
        share.acknowledge(static_cast<std::uint64_t>(written));
        int seconds = 0;
        // Sends a keepalive when one is due, so a long upload over a quiet channel keeps its
        // server awake.
        libssh2_keepalive_send(session, &seconds);
    }
}

// Runs on a helper thread: logs in with the lead's host, user and kept key, opens the lead's file
// without creating it and writes parts of the same upload.
void SftpClient::helpUpload(const SftpClient& lead, const QString& remotePath, int localFd,
                            const QString& localPath) {
    SftpUploadShare& share = *share_;
    const int stream = shareStream_;
    // A helper whose login fails, or that the share no longer lets in, ends with its stream
    // finished; the remaining parts go to the other sessions.
    if (!connect(lead.host_, lead.port_) || !authenticatePk(lead.userName_, *lead.loginKey_) ||
        !initializeSftp() || !share.beginWriting(stream)) {
        verbose(QStringLiteral("session %1 of the upload did not start: %2")
                    .arg(stream + 1)
                    .arg(lastErrorText_.isEmpty() ? QStringLiteral("not needed") : lastErrorText_));
        share.finish(stream);
        return;
    }
    LIBSSH2_SFTP* sftp = handles_->sftp.get();
    const QByteArray remote = remotePath.toUtf8();
    // The file the lead session created: never made again once it is gone.
    handles_->file.reset(libssh2_sftp_open_ex(sftp, remote.constData(),
                                              static_cast<unsigned>(remote.size()),
                                              LIBSSH2_FXF_WRITE, 0, LIBSSH2_SFTP_OPENFILE));
    if (!handles_->file) {
        fail(QStringLiteral("Session %1 of the upload cannot open %2: %3")
                 .arg(stream + 1)
                 .arg(remotePath, sftpError()),
             true);
        share.finish(stream);
        return;
    }
    if (!writeParts(share, stream, localFd, localPath, remotePath, [] { return true; })) {
        // Parts it took and did not write must never go unnoticed.
        share.fail(lastErrorText_);
    }
    // The file is closed only once it is whole, so that no close on the server marks a file
    // with parts still missing; the lead session closes it last.
    while (!share.stopped() && share.acknowledged() < share.size()) {
        int seconds = 0;
        libssh2_keepalive_send(handles_->session.get(), &seconds);
        share.waitUntilWritten(std::chrono::milliseconds(std::max(100, heartbeatMs_)));
    }
    // Released before the close, like the lead's handle; a failed close fails the whole upload.
    if (!share.stopped() && libssh2_sftp_close_handle(handles_->file.release()) != 0) {
        fail(QStringLiteral("Closing %1 on %2 failed").arg(remotePath, hostLabel_), true);
        share.fail(lastErrorText_);
    }
    // A stopped upload also makes a helper drop its handle and try to remove the partial file
    // while its connection still works.
    if (share.stopped()) {
        handles_->file.reset();
        if (isConnected()) {
            libssh2_sftp_unlink_ex(sftp, remote.constData(), static_cast<unsigned>(remote.size()));
        }
    }
    // The stream is marked finished on every path, so the lead's waiting loop can settle.
    share.finish(stream);
    disconnect();
}

// The new time-out applies at once only after login; until then the session keeps the connect
// deadline.
void SftpClient::setIdleTimeoutMs(int ms) {
    idleTimeoutMs_ = ms;
    if (authenticated_ && handles_ && handles_->session) {
        libssh2_session_set_timeout(handles_->session.get(), idleTimeoutMs_);
    }
}

// The kept login key and user name go with the session, so a later upload over a new connection
// uses a single session until the next login.
void SftpClient::disconnect() {
    if (handles_) {
        verbose(QStringLiteral("closing the session with %1").arg(hostLabel_));
    }
    handles_.reset();
    authenticated_ = false;
    loginKey_.reset();
    userName_.clear();
}
