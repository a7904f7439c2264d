#pragma once

#include <QString>

#include <functional>

// The gate in front of an administrative action. Where the action needs a real privilege the
// right is checked with polkit (`pkcheck` on an action id, with user interaction, so the
// desktop's authentication agent asks for an administrator); where it does not, the user is
// asked for a plain confirmation through the alerts. Either way nothing is granted without an
// answer: a missing checker, a cancel or a time-out refuse.
class AdminPrompt {
public:
    enum class Kind { Confirmation, Polkit };

    struct Request {
        // The right asked for: a polkit action id (letters, digits, ".", "-", "_").
        QString right;
        // What the user is asked, e.g. "Remove/Uninstall app ?".
        QString prompt;
        Kind kind = Kind::Confirmation;
        // The confirmation's accepting button, named after what it does (e.g. "Remove");
        // empty: "OK".
        QString actionLabel;
    };

    // Asks and answers whether the right was granted.
    static bool authorize(const Request& request);

    // The polkit checker program ("pkcheck" unless the user default "polkitCheckProgram" names
    // another) and how long it may take ("polkitCheckTimeoutSeconds", 300).
    static QString checkerProgram();

    // Tests script the answer: the function replaces both kinds of asking. An empty function
    // puts the real asking back.
    using Answerer = std::function<bool(const Request&)>;
    static void setAnswererForTesting(Answerer answerer);
};
