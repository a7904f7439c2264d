#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private OpenSSH sshd for one test, on a free 127.0.0.1 port: a fresh ed25519 host key,
// client key pairs (an OpenSSH ed25519 key and a PEM ECDSA key, both authorised, and one that is
// not), and known-hosts files that list the server's key, list another key for it, or list
// nothing. The login user is the current user (no system user is made); the session is
// `internal-sftp` chrooted into a root-owned folder that holds "uploadarea", so the client sees
// the print server's "/uploadarea/".
//
// sshd may chroot only as root, so the fixture runs only as root (canRun() says why not).
// The chroot folder must sit where every folder on the way is root-owned and writable by root
// only (sshd checks it): "$QUOR_SSHD_CHROOT_BASE", "/run", "/var/cache" or the build folder,
// the first that qualifies. Everything goes when the fixture goes, session processes included.
class SshdFixture {
public:
    SshdFixture();
    ~SshdFixture();
    SshdFixture(const SshdFixture&) = delete;
    SshdFixture& operator=(const SshdFixture&) = delete;

    static bool canRun(QString* why = nullptr);

    // Makes keys and folders, starts sshd and waits (bounded) until it accepts connections.
    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const;
    // A print server that goes down and comes back: halt() kills sshd and every session,
    // keeping the keys, the upload area and the port; restart() starts it again on that port
    // and waits (bounded) until it accepts connections.
    void halt();
    bool restart(QString* error = nullptr);

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return port_; }
    QString userName() const;

    QString clientKeyFile() const;         // OpenSSH form, ed25519, authorised
    QString pemClientKeyFile() const;      // PEM form, ECDSA P-256, authorised
    QString strangerKeyFile() const;       // OpenSSH form, not authorised
    QString knownHostsFile() const;        // the server's real key
    QString changedKnownHostsFile() const; // the server listed with another key
    QString emptyKnownHostsFile() const;   // no entry at all

    // The local folder behind the remote "/uploadarea/".
    QString uploadArea() const;
    // What sshd logged so far.
    QString log() const;

    // Kills (or stops and continues) every session process, leaving the listener running:
    // a connection cut, or a server that no longer answers.
    int killSessions();
    int pauseSessions();
    int resumeSessions();
    // Kills every connection but the one made first (with its processes): the further sessions
    // of a client that logged in more than once.
    int killSessionsButTheFirst();
    // Stops (or continues) the listener alone: the sessions it runs go on, a new connection is
    // taken by the system but never answered.
    bool pauseListener();
    bool resumeListener();

private:
    bool makeChroot(QString* error);
    // Starts sshd on the written configuration and waits until it listens; portTaken tells a
    // port that another program took meanwhile.
    bool launch(QString* error, bool* portTaken);
    int signalSessions(int signal);

    QTemporaryDir dir_;
    QString chroot_;
    std::unique_ptr<QProcess> sshd_;
    int port_ = 0;
};
