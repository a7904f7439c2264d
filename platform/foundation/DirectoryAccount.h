#pragma once

#include <QString>

// The machine's directory client, asked for the identifier (SID) of an account. On Linux that
// is winbind's `wbinfo --name-to-sid <user>`; the tool is run with an argument list (never
// through a shell), and a setting may name another tool of the same form.
class DirectoryAccount {
public:
    // The login name of the account running the client.
    static QString currentLoginName();

    struct Lookup {
        QString sid;   // the identifier as the tool prints it, empty when none was found
        QString error; // why there is none (empty on success)
    };
    // Runs "<tool> --name-to-sid <userName>" and takes the first word of its output.
    static Lookup sidForUser(const QString& userName);
    // The identifier in the tool's output, which prints "<SID> <type> (<number>)": its first
    // word; empty when the output holds none.
    static QString sidFromOutput(const QString& output);

    // The tool: user default "directoryToolPath", else "wbinfo" from the PATH.
    static QString toolPath();
    // How long the tool may run, in milliseconds ("directoryToolTimeoutSeconds", 15 s).
    static int toolTimeoutMs();

    static constexpr const char* kToolPathKey = "directoryToolPath";
    static constexpr const char* kToolTimeoutKey = "directoryToolTimeoutSeconds";
};
