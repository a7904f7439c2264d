#pragma once

#include "client/shell/wizard/WizardWindow.h"
#include "login/LoginWindow.h"
#include "platform/appkit/Alerts.h"
#include "support/ClientRecorders.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

// Alerts answered by script: each message text has its answer, given by a function that may
// drive the clock while the alert is open. Every alert asked for is recorded with the moment.
class ScriptedAlerts {
public:
    using Answer = std::function<int()>;
    ScriptedAlerts();
    ~ScriptedAlerts();

    void answer(const QString& message, Answer answer);
    void answer(const QString& message, int index);
    // "<message>@<ms since the world's start>" of every alert shown.
    QStringList shown;
    // "<message>|<informative text>" of every alert shown.
    QStringList texts;

private:
    std::map<QString, Answer> answers_;
};

// A lab computer's login window on a fixed clock, with recorders for notifications and
// alerts. The clock starts at `start`.
class SessionWorld : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The plist of a lab computer at an internal school, with more keys on top.
    void labPreferences(const QVariantMap& extra = {});
    // The user as signed in: the three session keys.
    static void storeSignedInUser(const QString& userName = QStringLiteral("ann@school.edu"),
                                  const QString& userId = QStringLiteral("7"));
    static bool signedIn();
    // A job file in the user's spool folder, registered as a waiting job; returns its path.
    QString spoolJob(const QString& name);
    QString spoolFolder() const;
    qint64 elapsedMs() const;
    static void advance(qint64 milliseconds);

    const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0));
    TestEnvironment env;
    ClientRecorders recorders;
    std::unique_ptr<ScriptedAlerts> alerts;
    std::unique_ptr<LoginWindow> window;
};
