#pragma once

#include <QList>
#include <QString>

// Whether the client can keep what it stores: its folders must take files, and a settings file
// found damaged at start was set aside for the defaults. Without this the client would run,
// save nothing and say nothing.
class SettingsHealth {
public:
    struct Problem {
        QString message;     // one line for the alert's heading
        QString informative; // what it means for the user and what to do
    };

    // The problems found now: each folder the client writes that cannot take a file, each
    // settings file set aside since the last check.
    static QList<Problem> check();
    // Logs every problem and shows them in one alert (queued; the start goes on). Main thread.
    static void reportAtStart();
};
