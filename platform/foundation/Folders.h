#pragma once

#include <QString>

// Every location the client uses, in one place. User folders follow HOME and the XDG
// variables; machine-wide ones come from SystemFolders and sit under $QUOR_ROOT.
class Folders {
public:
    // $XDG_DATA_HOME, else ~/.local/share.
    static QString applicationSupport();
    // The client's own folder "QUOR" in Application Support: log, preference plist, "Quor.bin"
    // and compressed jobs.
    static QString clientFolder();
    // "Quor.log" in the client folder.
    static QString clientLogFile();
    // The job store "FileTracking.sqlite", directly in Application Support.
    static QString jobStoreFile();
    // The XDG documents folder.
    static QString documents();
    // The client's support mail: its staging folder "QUOR" in the documents folder, and
    // "Drafts" in the client folder for the mails it drafted.
    static QString clientMailStagingFolder();
    static QString clientDraftFolder();
    // $XDG_CONFIG_HOME, else ~/.config.
    static QString configHome();
    // The user's per-user autostart folder.
    static QString autostart();

    static QString spoolFolder(const QString& userName);
    static QString systemPreferencePlist();
    static QString machineCaches();
    static QString installerLog();

    // The installed client as another program sees it (the utility): its program and the
    // default preference plist among its bundle resources.
    static QString installedClientProgram();
    static QString installedClientDefaultPlist();

    // The support utility: its work folder "QUORUtility" in Application Support (its log
    // "QuorUtil.log" and the archives its collection script leaves), and its staging folder
    // "QUORUtility" in the documents folder.
    static QString utilityWorkFolder();
    static QString utilityLogFile();
    static QString utilityStagingFolder();
    // Where the utility keeps the support mails it drafted: "Drafts" in its work folder.
    static QString utilityDraftFolder();

    // Makes the folder (with its missing parents) and leaves it open to its owner alone (0700),
    // for folders that hold logs, job stores or jobs on their way to a support mail; false when
    // it is not a folder afterwards.
    static bool makePrivateFolder(const QString& path);

    // The folder the running program lies in, and the install prefix above it.
    static QString executableFolder();
    static QString installPrefix();
};
