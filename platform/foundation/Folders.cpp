/*
 * Builds every path the client uses as a string. Per-user paths derive from applicationSupport,
 * configHome and documents, which read the XDG variables or fall back to folders below home.
 * Machine-wide paths are converted from the std::filesystem paths that SystemFolders returns. The
 * file also creates owner-only folders and locates the running program through /proc/self/exe.
 */
#include "platform/foundation/Folders.h"

#include "platform/foundation/SystemFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <sys/stat.h>

namespace {

// An empty or relative value is ignored. For example, XDG_DATA_HOME="data" falls back to
// HOME/.local/share, and cleanPath turns "/x/y/" into "/x/y".
QString xdgOr(const char* variable, const QString& fallbackBelowHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + fallbackBelowHome);
}

QString fromPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

QString Folders::applicationSupport() {
    return xdgOr("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString Folders::clientFolder() {
    return applicationSupport() + QStringLiteral("/QUOR");
}

QString Folders::clientLogFile() {
    return clientFolder() + QStringLiteral("/Quor.log");
}

QString Folders::jobStoreFile() {
    return applicationSupport() + QStringLiteral("/FileTracking.sqlite");
}

QString Folders::configHome() {
    return xdgOr("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString Folders::autostart() {
    return configHome() + QStringLiteral("/autostart");
}

QString Folders::documents() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt can report no documents location, so home/Documents is the fallback.
    return location.isEmpty() ? QDir::homePath() + QStringLiteral("/Documents") : location;
}

QString Folders::spoolFolder(const QString& userName) {
    return fromPath(SystemFolders::spoolFolder(userName.toStdString()));
}

QString Folders::systemPreferencePlist() {
    return fromPath(SystemFolders::systemPreferencePlist());
}

QString Folders::machineCaches() {
    return fromPath(SystemFolders::machineCaches());
}

QString Folders::installerLog() {
    return fromPath(SystemFolders::installerLog());
}

QString Folders::installedClientProgram() {
    return fromPath(SystemFolders::clientProgram());
}

QString Folders::installedClientDefaultPlist() {
    return fromPath(SystemFolders::clientResourceFolder() / "quorPreference.plist");
}

QString Folders::utilityWorkFolder() {
    return applicationSupport() + QStringLiteral("/QUORUtility");
}

QString Folders::utilityLogFile() {
    return utilityWorkFolder() + QStringLiteral("/QuorUtil.log");
}

QString Folders::clientMailStagingFolder() {
    return documents() + QStringLiteral("/QUOR");
}

QString Folders::clientDraftFolder() {
    return clientFolder() + QStringLiteral("/Drafts");
}

QString Folders::utilityStagingFolder() {
    return documents() + QStringLiteral("/QUORUtility");
}

QString Folders::utilityDraftFolder() {
    return utilityWorkFolder() + QStringLiteral("/Drafts");
}

bool Folders::makePrivateFolder(const QString& path) {
    // An existing folder is kept as it is, and an existing plain file at the path makes mkpath
    // fail, so the result is false.
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path)) {
        return false;
    }
    // Only the last folder gets mode 0700; parents created by mkpath keep the modes the umask
    // gives them.
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0 && QFileInfo(path).isDir();
}

QString Folders::executableFolder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the fallback is the working directory, which need not be the
    // program's folder.
    if (error) {
        return QDir::currentPath();
    }
    return QFileInfo(fromPath(exe)).absolutePath();
}

QString Folders::installPrefix() {
    // For example, /opt/q/bin becomes /opt/q.
    return QDir::cleanPath(executableFolder() + QStringLiteral("/.."));
}
