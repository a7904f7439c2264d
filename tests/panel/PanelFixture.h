#pragma once

#include "client/shell/panel/PanelController.h"
#include "client/shell/panel/PanelJobListModel.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class QWidget;

// A private home with a job store and settings, client state at its start values, and panel
// animations off.
class PanelFixture : public ::testing::Test {
protected:
    static const QDateTime kNow;

    void SetUp() override;
    void TearDown() override;

    // Signs a user in as the stored keys say ("usernameSession", "passwordSession",
    // "userIdSession", "displaynameSession").
    static void signIn(const QString& user = QStringLiteral("ada@school.example"),
                       const QString& userId = QStringLiteral("u-1"));
    static void setPlist(const QVariantMap& values);

    // Adds a job of the user to the store: state, percentage, name, colour, pages.
    QString addJob(const QString& userId, const QString& state, const QString& name,
                   const QString& percentage = QStringLiteral("1"),
                   const QString& colour = QStringLiteral("Color"),
                   const QString& pages = QStringLiteral("2"));

    // Reads the job list (on the window's store thread) and waits for the rows.
    static void fetchRows(PanelController& panel);
    // Serves events until every store call made for the window has answered.
    static bool settle(int timeoutMs = 20000);
    // Serves events until `done` holds or the bound passes.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);
    // A control of the panel by its outlet name.
    QWidget* outlet(PanelController& panel, const char* name);

    std::unique_ptr<TestEnvironment> env_;
    std::unique_ptr<DatabaseController> store_;
};
