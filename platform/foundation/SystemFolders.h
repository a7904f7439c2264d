#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Machine-wide locations. Every one of them sits under $QUOR_ROOT when that is set, so the
// tests and the demo can run unprivileged in a temporary root. Plain C++ so that the print
// filter can use it without Qt.
class SystemFolders {
public:
    // The value of QUOR_ROOT, or "" when unset or empty (meaning "/").
    static std::string root();

    // An absolute system path placed under the root.
    static std::filesystem::path systemPath(std::string_view absolute);

    // The per-user spool folder the virtual queues write into.
    static std::filesystem::path spoolFolder(std::string_view userName);
    // The machine-wide preference plist.
    static std::filesystem::path systemPreferencePlist();
    // The job-accounting table the filter reads.
    static std::filesystem::path jobAccountingTable();
    // Folder of the filter's job copy files.
    static std::filesystem::path filterWorkFolder();
    // Folder only the filter's user may read: per-user authentication secrets.
    static std::filesystem::path filterPrivateFolder();
    // Machine-wide caches folder.
    static std::filesystem::path machineCaches();
    // The package installer's log.
    static std::filesystem::path installerLog();
    // The installed client, as a package puts it: the program in "bin", its bundle resources
    // in "share/quor-duzidudi".
    static std::filesystem::path clientInstallPrefix();
    static std::filesystem::path clientProgram();
    static std::filesystem::path clientResourceFolder();
};
