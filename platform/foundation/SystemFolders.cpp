/*
 * Turns fixed absolute system paths into paths under the root read from QUOR_ROOT. Every named
 * location goes through systemPath, directly or through machineCaches or clientInstallPrefix, so
 * they all move together when the root is set.
 */
#include "platform/foundation/SystemFolders.h"

#include <cstdlib>

std::string SystemFolders::root() {
    const char* value = std::getenv("QUOR_ROOT");
    if (value == nullptr) {
        return {};
    }
    std::string root(value);
    // Trailing slashes are dropped so that joining with a path that starts with '/' gives no
    // double slash; "/" alone survives the size check and then maps to "", e.g. "///" becomes "/"
    // and then "".
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root == "/" ? std::string() : root;
}

std::filesystem::path SystemFolders::systemPath(std::string_view absolute) {
    std::string path(absolute);
    // A relative argument gets a leading slash, so "etc/x" under root "/tmp/r" gives
    // "/tmp/r/etc/x".
    if (path.empty() || path.front() != '/') {
        path.insert(path.begin(), '/');
    }
    return std::filesystem::path(root() + path);
}

std::filesystem::path SystemFolders::spoolFolder(std::string_view userName) {
    return systemPath("/var/spool/QuorQueue") / std::string(userName);
}

std::filesystem::path SystemFolders::systemPreferencePlist() {
    return systemPath("/etc/quor/com.quor.preference.plist");
}

std::filesystem::path SystemFolders::jobAccountingTable() {
    return systemPath("/etc/ZEPWORK/ZEJA.prefs");
}

std::filesystem::path SystemFolders::filterWorkFolder() {
    return machineCaches() / "ZEPWORK";
}

std::filesystem::path SystemFolders::filterPrivateFolder() {
    return systemPath("/var/lib/ZEPWORK");
}

std::filesystem::path SystemFolders::machineCaches() {
    return systemPath("/var/cache");
}

std::filesystem::path SystemFolders::installerLog() {
    return systemPath("/var/log/dpkg.log");
}

std::filesystem::path SystemFolders::clientInstallPrefix() {
    return systemPath("/usr");
}

std::filesystem::path SystemFolders::clientProgram() {
    return clientInstallPrefix() / "bin" / "quor-duzidudi";
}

std::filesystem::path SystemFolders::clientResourceFolder() {
    return clientInstallPrefix() / "share" / "quor-duzidudi";
}
