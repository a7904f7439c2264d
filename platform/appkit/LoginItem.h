#pragma once

#include <QString>
#include <QStringList>

// Starting the client with the desktop session, and its open-at-login helper.
//
// The open-at-login switch is an XDG autostart entry, "quor-duzidudi.desktop" in the user's
// autostart folder, that starts the running program. The helper (installed with the client,
// not part of it) is known by its well-known name on the session bus; it quits when it receives
// the signal "TERMINATEHELPER" (interface kNotificationInterface, path kNotificationPath) whose
// one argument, the notification's object, is the client's identifier.
class LoginItem {
public:
    static constexpr const char* kClientIdentifier = "com.quor.duzidudi";
    static constexpr const char* kHelperIdentifier = "com.quor.duzidudi.LoginHelper";
    static constexpr const char* kNotificationInterface = "com.quor.DistributedNotification";
    static constexpr const char* kNotificationPath = "/com/quor/DistributedNotification";
    static constexpr const char* kTerminateHelper = "TERMINATEHELPER";

    // --- Open at login.
    static QString autostartEntryPath();
    // An entry exists that the desktop will start (not marked "Hidden").
    static bool isEnabled();
    // Writes (atomically) or removes the entry; false, with the reason in `error`, when that
    // failed, so a switch never shows a state that is not on disk.
    static bool setEnabled(bool enabled, QString* error = nullptr);
    // The entry's text for the program at `executable`.
    static QString autostartEntry(const QString& executable);

    // --- The session bus: $QUOR_SESSION_BUS when set (tests use a private bus), else the
    // user's session bus.
    // The running applications the session bus knows by a well-known name; empty without a bus.
    static QStringList runningApplications();
    // Sends "TERMINATEHELPER" with the client's identifier; false (quietly) without a bus.
    static bool postTerminateHelper();
};
