#pragma once

#include <QString>
#include <QVariantMap>

// Turns the school chosen in the school list (SelectedSchool, with the computer type of
// BundleConfig) into stored settings and into the login page's layout. It keeps no state; its
// callers make one for each choice. Main thread.
class SchoolSelectionUtil {
public:
    // Index of the lab confirmation's "Yes" button, the only answer that acts.
    static constexpr int kYes = 0;

    // The preference plist the school is written to. The system-wide plist when it exists (the
    // file every reader prefers); else the per-user file, which on a lab computer (or when
    // missing) is first replaced by the bundle's default. Empty when no per-user file could be
    // made, so that the write fails and is told.
    static QString getPlPath();

    // Writes the school keys into the plist at getPlPath and refreshes the archived copy. A
    // directory choice adds "LabUserType" and a time-out of 0. On a failed write (logged when
    // logFailure) the "Access denied" alert is shown, and false returned.
    static bool storeSchoolKeys(bool directoryChoice, bool logFailure);

    // Personal computer, school keys stored: to the login page, laid out by school type.
    void schoolTypeDecision();
    // Directory lab computer: store the keys and start the directory sign-in.
    void adFlow();
    // Lab computer without directory sign-in: ask for confirmation.
    void nonADFlow();
    // The confirmation's answer (button index): "Yes" stores the school and lays out the lab
    // login page; anything else changes nothing.
    void confirmLab(int answer);
    void labFederatedinternal();
    void labSession();

    // The lab confirmation for the selected school.
    static int askLabConfirmation();
};
