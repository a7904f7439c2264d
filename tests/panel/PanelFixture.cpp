/*
 * Gives each panel test a fresh environment, job store and settings, a fixed clock and a set
 * refresh interval, and puts the shared state back afterwards. SetUp must run before addJob,
 * because addJob writes through store_ and builds spool paths under the root of env_. Tests drive
 * the panel's store reads and then block in settle or waitFor. Both pump the Qt event loop, so
 * answers made away from the main thread reach it before the checks.
 */
#include "PanelFixture.h"

#include "client/service/RestSettings.h"
#include "client/service/SharedUtil.h"
#include "client/shell/panel/Panel.h"
#include "client/shell/panel/WindowStoreReads.h"
#include "client/state/ClientState.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUuid>
#include <QWidget>

const QDateTime PanelFixture::kNow(QDate(2026, 3, 10), QTime(12, 0, 0));

void PanelFixture::SetUp() {
    env_ = std::make_unique<TestEnvironment>();
    store_ = std::make_unique<DatabaseController>();
    // Client state and the in-memory defaults are cleared before the clock and panel hooks are
    // set, so nothing an earlier test left behind reaches this one.
    resetClientState();
    UserDefaults::resetMemoryValuesForTesting();
    Clock::setNowForTesting(kNow);
    PanelController::setAnimationsEnabledForTesting(false);
    PanelController::setSignInForTesting({});
    // PanelStoreLock shortens this interval to 50 ms in its tests and sets it back to 2000 in its
    // own TearDown.
    PanelController::setRefreshIntervalForTesting(2000);
    // An open panel with a stored sign-in asks the service; nothing listens here. The address
    // is plain http, so the request goes out and fails at the network as a real outage does.
    UserDefaults::setValue(QString::fromLatin1(NetworkSettings::kPlainHttpKey), true);
    UserDefaults::setValue(QString::fromLatin1(RestSettings::kBaseAddressKey),
                           QStringLiteral("http://127.0.0.1:1/rest/"));
    // Reset here and again in TearDown, so the shared utility's state never carries from one test
    // into the next.
    SharedUtil::instance().resetForTesting();
}

void PanelFixture::TearDown() {
    SharedUtil::instance().resetForTesting();
    PanelController::setSignInForTesting({});
    Clock::setNowForTesting(std::nullopt);
    resetClientState();
    UserDefaults::resetMemoryValuesForTesting();
    env_.reset();
}

void PanelFixture::signIn(const QString& user, const QString& userId) {
    UserDefaults::setValue(QStringLiteral("usernameSession"), user);
    UserDefaults::setValue(QStringLiteral("passwordSession"), QStringLiteral("c2VjcmV0"));
    UserDefaults::setValue(QStringLiteral("userIdSession"), userId);
    UserDefaults::setValue(QStringLiteral("displaynameSession"), user);
}

void PanelFixture::setPlist(const QVariantMap& values) {
    // ASSERT_TRUE in a void helper returns only from this helper; the calling test goes on unless
    // it checks for a fatal failure.
    ASSERT_TRUE(GeneralModel().updatePlistValues(values));
}

QString PanelFixture::addJob(const QString& userId, const QString& state, const QString& name,
                             const QString& percentage, const QString& colour,
                             const QString& pages) {
    // The upper-case UUID without braces is both the store key and the spool file's base name;
    // tests check that a button's identifier ends with uuid plus ".ps".
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path = env_->root() + QStringLiteral("/spool/") + uuid + QStringLiteral(".ps");
    store_->insertFileDetailEntry(0, QString(), path, uuid);
    store_->updateUUIDUserId(userId, uuid);
    store_->fileNameUpdate(0, uuid, name, colour, pages);
    store_->updateFilePercentage(state, uuid, percentage);
    return uuid;
}

void PanelFixture::fetchRows(PanelController& panel) {
    panel.fetchFileArray();
    EXPECT_TRUE(settle());
}

bool PanelFixture::settle(int timeoutMs) {
    return WindowStoreReads::waitUntilIdle(timeoutMs);
}

bool PanelFixture::waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The bound is checked only between polls, so a call can overrun timeoutMs by one event
        // pass of up to 20 ms plus the 2 ms sleep.
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QWidget* PanelFixture::outlet(PanelController& panel, const char* name) {
    QWidget* widget = panel.window()->findChild<QWidget*>(QString::fromLatin1(name));
    // A missing child is recorded as a non-fatal failure carrying its name, and the null pointer
    // is still returned, so callers must check it before use.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}
