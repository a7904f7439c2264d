/*
 * Builds and runs a throwaway sshd that serves only chrooted internal-sftp on loopback. start()
 * checks for root and the sshd binary, makes keys with ssh-keygen, writes authorized_keys and a
 * chroot that sshd accepts. It then tries up to five ports, writing known-hosts files and a
 * configuration for each before launch() runs sshd and polls the port. Session control walks /proc
 * for the listener's descendants and signals them. stop() ends sessions and sshd and removes the
 * chroot, while dir_ with keys and log lasts until destruction.
 */
#include "peers/SshdFixture.h"

#include "peers/loopback/LoopbackPort.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <set>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kSshd = "/usr/sbin/sshd";
const char* const kKeygen = "ssh-keygen";

// Stores the reason only when the caller gave somewhere to put it, and always returns false, so
// callers can write return fail(...).
bool fail(QString* error, const QString& why) {
    if (error) {
        *error = why;
    }
    return false;
}

bool keygen(const QStringList& arguments, QString* error) {
    QProcess process;
    process.start(QString::fromLatin1(kKeygen), arguments);
    // A timeout, an abnormal exit and a nonzero exit code all fail, with ssh-keygen's standard
    // error quoted in the message.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return fail(error, QStringLiteral("ssh-keygen %1 failed: %2")
                               .arg(arguments.join(QLatin1Char(' ')),
                                    QString::fromLocal8Bit(process.readAllStandardError())));
    }
    return true;
}

bool makeKey(const QString& path, const QString& type, bool pem, QString* error) {
    // The empty -N passphrase leaves the private key unencrypted, so clients use it without a
    // prompt; ssh-keygen writes the public half to path plus ".pub".
    QStringList arguments{QStringLiteral("-q"),
                          QStringLiteral("-t"),
                          type,
                          QStringLiteral("-N"),
                          QString(),
                          QStringLiteral("-C"),
                          QStringLiteral("quor-test"),
                          QStringLiteral("-f"),
                          path};
    if (type == QLatin1String("rsa")) {
        arguments << QStringLiteral("-b") << QStringLiteral("2048");
    }
    if (pem) {
        arguments << QStringLiteral("-m") << QStringLiteral("PEM");
    }
    return keygen(arguments, error);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// sshd chroots only into a folder whose every ancestor is root-owned and writable by root only.
bool chrootCapable(const QString& folder) {
    // Made absolute and cleaned so the walk upward ends exactly at "/". lstat does not follow
    // links, so a symbolic link anywhere on the way fails S_ISDIR.
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    for (;;) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            return false;
        }
        if (path == QLatin1String("/")) {
            return true;
        }
        // path() drops the last component, for example /run/quor-test-sshd becomes /run, then /.
        path = QFileInfo(path).path();
    }
}

// The parent id and the start time (clock ticks since boot) of a process; false when it is gone.
bool parentAndStart(pid_t pid, pid_t* parent, unsigned long long* start) {
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name in parentheses may itself hold spaces or ')', so parsing starts after the
    // last ')'.
    const int close = stat.lastIndexOf(')');
    if (close < 0) {
        return false;
    }
    // close + 2 skips ") " to the state field. After that, index 1 is the parent id (stat field 4)
    // and index 19 the start time (field 22).
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20) {
        return false;
    }
    *parent = fields.at(1).toInt();
    *start = fields.at(19).toULongLong();
    return true;
}

// The processes below pid, children first found by their parent id in /proc.
std::set<pid_t> descendants(pid_t root) {
    std::set<pid_t> found;
    // Full scans of /proc repeat until one adds nothing, so a grandchild listed before its parent
    // is still found on a later pass.
    bool grew = true;
    while (grew) {
        grew = false;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& entry : entries) {
            bool number = false;
            const pid_t pid = entry.toInt(&number);
            if (!number || found.count(pid)) {
                continue;
            }
            const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
            const int close = stat.lastIndexOf(')');
            if (close < 0) {
                continue;
            }
            const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
            if (fields.size() < 2) {
                continue;
            }
            const pid_t parent = fields.at(1).toInt();
            // A child of root or of any process already found belongs to the tree.
            if (parent == root || found.count(parent)) {
                found.insert(pid);
                grew = true;
            }
        }
    }
    return found;
}

} // namespace

SshdFixture::SshdFixture() = default;

SshdFixture::~SshdFixture() {
    stop();
}

bool SshdFixture::canRun(QString* why) {
    // Only the effective user and the sshd binary's fixed path are checked; a missing ssh-keygen,
    // found on PATH, shows up later as a start() failure.
    if (::geteuid() != 0) {
        return fail(why, QStringLiteral("sshd can chroot the SFTP session only when run as root"));
    }
    if (!QFileInfo::exists(QString::fromLatin1(kSshd))) {
        return fail(why, QStringLiteral("%1 is missing (package openssh-server)")
                             .arg(QString::fromLatin1(kSshd)));
    }
    return true;
}

QString SshdFixture::userName() const {
    // The login user is the effective user; an id without a passwd entry gives an empty name.
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString SshdFixture::clientKeyFile() const {
    return dir_.filePath(QStringLiteral("client_ed25519"));
}
QString SshdFixture::pemClientKeyFile() const {
    return dir_.filePath(QStringLiteral("client_ecdsa_pem"));
}
QString SshdFixture::strangerKeyFile() const {
    return dir_.filePath(QStringLiteral("stranger_ed25519"));
}
QString SshdFixture::knownHostsFile() const {
    return dir_.filePath(QStringLiteral("known_hosts"));
}
QString SshdFixture::changedKnownHostsFile() const {
    return dir_.filePath(QStringLiteral("known_hosts_changed"));
}
QString SshdFixture::emptyKnownHostsFile() const {
    return dir_.filePath(QStringLiteral("known_hosts_empty"));
}
QString SshdFixture::uploadArea() const {
    return chroot_ + QStringLiteral("/uploadarea");
}
QString SshdFixture::log() const {
    // Reads the whole file each call; launch() appends to it, so output from every sshd run of
    // this fixture accumulates.
    return QString::fromLocal8Bit(readAll(dir_.filePath(QStringLiteral("sshd.log"))));
}

bool SshdFixture::makeChroot(QString* error) {
    QStringList bases;
    // A nonempty QUOR_SSHD_CHROOT_BASE is tried before the built-in bases.
    if (const char* base = std::getenv("QUOR_SSHD_CHROOT_BASE"); base && *base) {
        bases << QString::fromLocal8Bit(base);
    }
    bases << QStringLiteral("/run") << QStringLiteral("/var/cache")
          << QStringLiteral(QUOR_TEST_BINARY_DIR);
    for (const QString& base : bases) {
        if (!chrootCapable(base)) {
            continue;
        }
        const QString parent = base + QStringLiteral("/quor-test-sshd");
        ::mkdir(QFile::encodeName(parent).constData(), 0755);
        if (!chrootCapable(parent)) {
            continue;
        }
        // mkdtemp replaces XXXXXX in the buffer itself, giving a unique folder per fixture,
        // created with mode 0700.
        QByteArray folder = QFile::encodeName(parent + QStringLiteral("/chroot.XXXXXX"));
        if (!::mkdtemp(folder.data())) {
            continue;
        }
        ::chmod(folder.constData(), 0755);
        chroot_ = QFile::decodeName(folder);
        const QByteArray area = QFile::encodeName(uploadArea());
        // Once a folder is chosen, a failure here ends the search instead of trying the next base.
        if (::mkdir(area.constData(), 0755) != 0) {
            return fail(error, QStringLiteral("cannot make %1").arg(uploadArea()));
        }
        if (const passwd* entry = ::getpwuid(::geteuid())) {
            // Unlike the chroot, the upload area belongs to the effective user and group, the same
            // user AllowUsers lets log in.
            if (::chown(area.constData(), entry->pw_uid, entry->pw_gid) != 0) {
                return fail(error,
                            QStringLiteral("cannot hand %1 to the login user").arg(uploadArea()));
            }
        }
        return true;
    }
    return fail(error, QStringLiteral("no folder where sshd may chroot (tried %1)")
                           .arg(bases.join(QStringLiteral(", "))));
}

bool SshdFixture::start(QString* error) {
    if (!canRun(error)) {
        return false;
    }
    if (!dir_.isValid()) {
        return fail(error, QStringLiteral("no temporary folder"));
    }
    const QString hostKey = dir_.filePath(QStringLiteral("ssh_host_ed25519_key"));
    const QString otherHostKey = dir_.filePath(QStringLiteral("other_host_ed25519_key"));
    // Five key pairs are made: the real host key, a second host key used only for the changed
    // known-hosts file, two authorised client keys and the stranger key. The first failure stops
    // the chain with its message in error.
    if (!makeKey(hostKey, QStringLiteral("ed25519"), false, error) ||
        !makeKey(otherHostKey, QStringLiteral("ed25519"), false, error) ||
        !makeKey(clientKeyFile(), QStringLiteral("ed25519"), false, error) ||
        !makeKey(pemClientKeyFile(), QStringLiteral("ecdsa"), true, error) ||
        !makeKey(strangerKeyFile(), QStringLiteral("ed25519"), false, error)) {
        return false;
    }
    const QString authorizedKeys = dir_.filePath(QStringLiteral("authorized_keys"));
    // Only the two client public keys are joined; the stranger key is left out, so sshd refuses
    // it.
    if (!writeAll(authorizedKeys, readAll(clientKeyFile() + QStringLiteral(".pub")) +
                                      readAll(pemClientKeyFile() + QStringLiteral(".pub")))) {
        return fail(error, QStringLiteral("cannot write the authorised keys"));
    }
    // The chroot is made once, before the retry loop, so every port attempt shares it.
    if (!makeChroot(error)) {
        return false;
    }
    // Privilege separation needs this folder; a system without a running sshd may lack it.
    ::mkdir("/run/sshd", 0755);

    const QByteArray hostPublic = readAll(hostKey + QStringLiteral(".pub")).trimmed();
    const QByteArray otherPublic = readAll(otherHostKey + QStringLiteral(".pub")).trimmed();
    // Keeps the first two space-separated fields, type and key, dropping the comment; a line with
    // fewer fields gives an empty result.
    auto keyPart = [](const QByteArray& line) {
        const QList<QByteArray> parts = line.split(' ');
        return parts.size() >= 2 ? parts.at(0) + ' ' + parts.at(1) : QByteArray();
    };

    // Retries cover a port found free but taken by another program before sshd binds it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = LoopbackPort::freePort();
        if (port_ == 0) {
            return fail(error, QStringLiteral("no free loopback port"));
        }
        const QByteArray label = QStringLiteral("[127.0.0.1]:%1").arg(port_).toLatin1();
        writeAll(knownHostsFile(), label + ' ' + keyPart(hostPublic) + '\n');
        writeAll(changedKnownHostsFile(), label + ' ' + keyPart(otherPublic) + '\n');
        writeAll(emptyKnownHostsFile(), QByteArray());

        const QString config = dir_.filePath(QStringLiteral("sshd_config"));
        // Only public-key logins by the current user are allowed, with PAM, forwarding and
        // StrictModes off. Every session is forced into internal-sftp chrooted at chroot_. PidFile
        // none and launch()'s -D keep sshd in the foreground without a pid file.
        const QString text = QStringLiteral("ListenAddress 127.0.0.1:%1\n"
                                            "HostKey %2\n"
                                            "PidFile none\n"
                                            "AuthorizedKeysFile %3\n"
                                            "StrictModes no\n"
                                            "PubkeyAuthentication yes\n"
                                            "PasswordAuthentication no\n"
                                            "KbdInteractiveAuthentication no\n"
                                            "PermitRootLogin prohibit-password\n"
                                            "UsePAM no\n"
                                            "AllowUsers %4\n"
                                            "AllowTcpForwarding no\n"
                                            "X11Forwarding no\n"
                                            "LogLevel VERBOSE\n"
                                            "Subsystem sftp internal-sftp\n"
                                            "ForceCommand internal-sftp\n"
                                            "ChrootDirectory %5\n")
                                 .arg(port_)
                                 .arg(hostKey, authorizedKeys, userName(), chroot_);
        if (!writeAll(config, text.toUtf8())) {
            return fail(error, QStringLiteral("cannot write the sshd configuration"));
        }
        bool portTaken = false;
        // launch() sets portTaken only after a bind failure; any other failure ends start() at
        // once, while a taken port moves on to the next attempt.
        if (launch(error, &portTaken)) {
            return true;
        }
        if (!portTaken) {
            return false;
        }
    }
    return fail(error, QStringLiteral("sshd found no free port: ") + log());
}

bool SshdFixture::launch(QString* error, bool* portTaken) {
    const QString config = dir_.filePath(QStringLiteral("sshd_config"));
    sshd_ = std::make_unique<QProcess>();
    // Standard error is appended to sshd.log across launches; log() and the port-taken check read
    // that file.
    sshd_->setStandardErrorFile(dir_.filePath(QStringLiteral("sshd.log")), QIODevice::Append);
    sshd_->setStandardOutputFile(QProcess::nullDevice());
    // A test that crashes must not leave its sshd behind.
    sshd_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // -D keeps sshd in the foreground so QProcess tracks it, -e sends its log to standard error,
    // and -f names the written configuration.
    sshd_->start(QString::fromLatin1(kSshd),
                 {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config});
    if (!sshd_->waitForStarted(10000)) {
        return fail(error, QStringLiteral("sshd did not start: ") + sshd_->errorString());
    }
    const QDeadlineTimer deadline(15000);
    // Polls every 20 ms for up to 15 seconds, stopping early if sshd exits, for example after
    // failing to bind.
    while (!deadline.hasExpired() && sshd_->state() == QProcess::Running &&
           !LoopbackPort::acceptsConnections(port_)) {
        QThread::msleep(20);
    }
    // Both are tested again because the loop may have ended on the deadline or on exit.
    if (sshd_->state() == QProcess::Running && LoopbackPort::acceptsConnections(port_)) {
        return true;
    }
    *portTaken = log().contains(QStringLiteral("Address already in use"));
    // The kill and wait end an sshd still running past the deadline; after reset() isRunning() is
    // false.
    sshd_->kill();
    sshd_->waitForFinished(5000);
    sshd_.reset();
    return fail(error, QStringLiteral("sshd did not listen: ") + log());
}

void SshdFixture::halt() {
    if (!sshd_) {
        return;
    }
    // Sessions go first, because descendants() finds them through the listener's pid; once the
    // listener is gone they would be reparented and out of reach.
    killSessions();
    sshd_->kill();
    sshd_->waitForFinished(5000);
    sshd_.reset();
}

bool SshdFixture::restart(QString* error) {
    if (isRunning()) {
        return true;
    }
    // A set port and chroot show start() got as far as configuring; launch() reuses the
    // sshd_config already written for that port.
    if (port_ == 0 || chroot_.isEmpty()) {
        return fail(error, QStringLiteral("sshd was never started"));
    }
    bool portTaken = false;
    // A taken port is not retried here, so restart() fails if another program took the port
    // meanwhile.
    return launch(error, &portTaken);
}

bool SshdFixture::isRunning() const {
    return sshd_ && sshd_->state() == QProcess::Running;
}

int SshdFixture::signalSessions(int signal) {
    // processId() is 0 when no process runs, so nothing is signalled then.
    if (!sshd_ || sshd_->processId() <= 0) {
        return 0;
    }
    int count = 0;
    // The count is of processes that accepted the signal, the listener not included; one gone
    // meanwhile is not counted.
    for (const pid_t pid : descendants(static_cast<pid_t>(sshd_->processId()))) {
        if (::kill(pid, signal) == 0) {
            ++count;
        }
    }
    return count;
}

int SshdFixture::killSessionsButTheFirst() {
    if (!sshd_ || sshd_->processId() <= 0) {
        return 0;
    }
    const auto listener = static_cast<pid_t>(sshd_->processId());
    // sshd serves each connection from a child of its own, with the session's processes below.
    std::vector<std::pair<unsigned long long, pid_t>> connections;
    for (const pid_t pid : descendants(listener)) {
        pid_t parent = 0;
        unsigned long long start = 0;
        // Connections are the listener's direct children; their start times order them by age.
        if (parentAndStart(pid, &parent, &start) && parent == listener) {
            connections.emplace_back(start, pid);
        }
    }
    // Pairs sort by start time first, pid breaking ties, so index 0 is the oldest connection and
    // is the one kept.
    std::sort(connections.begin(), connections.end());
    int count = 0;
    for (std::size_t i = 1; i < connections.size(); ++i) {
        const pid_t connection = connections[i].second;
        // Descendants are killed before their connection, since killing it first would reparent
        // them out of its tree.
        for (const pid_t pid : descendants(connection)) {
            count += ::kill(pid, SIGKILL) == 0 ? 1 : 0;
        }
        count += ::kill(connection, SIGKILL) == 0 ? 1 : 0;
    }
    return count;
}

bool SshdFixture::pauseListener() {
    return sshd_ && sshd_->processId() > 0 &&
           ::kill(static_cast<pid_t>(sshd_->processId()), SIGSTOP) == 0;
}

bool SshdFixture::resumeListener() {
    return sshd_ && sshd_->processId() > 0 &&
           ::kill(static_cast<pid_t>(sshd_->processId()), SIGCONT) == 0;
}

int SshdFixture::killSessions() {
    // The returned count is that of the SIGKILL pass only.
    signalSessions(SIGCONT);
    return signalSessions(SIGKILL);
}

int SshdFixture::pauseSessions() {
    return signalSessions(SIGSTOP);
}

int SshdFixture::resumeSessions() {
    return signalSessions(SIGCONT);
}

void SshdFixture::stop() {
    if (sshd_) {
        killSessions();
        // Unlike halt(), sshd gets terminate() and five seconds before kill().
        if (sshd_->state() != QProcess::NotRunning) {
            sshd_->terminate();
            if (!sshd_->waitForFinished(5000)) {
                sshd_->kill();
                sshd_->waitForFinished(5000);
            }
        }
        sshd_.reset();
    }
    if (!chroot_.isEmpty()) {
        // Deletes the upload area and everything uploaded; dir_ with keys, configuration and log
        // goes when the QTemporaryDir is destroyed.
        QDir(chroot_).removeRecursively();
        chroot_.clear();
    }
}
