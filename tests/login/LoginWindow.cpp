/*
 * Builds the application controller and its wizard window for one test, routes "enableViews"
 * notifications to the controller, and replaces the announcer and URL opener with recorders that
 * share one mutex, since announcements may arrive off the test's thread. The destructor removes
 * each hook before the controller goes, so the next window starts clean.
 */
#include "LoginWindow.h"

#include "client/app/ViewNavigation.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ViewCommand.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/UrlOpener.h"
#include "platform/foundation/RunLoop.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

LoginWindow::LoginWindow() : controller_(std::make_unique<ViewNavigation>()) {
    window_ = controller_->makeWizardWindow();
    observer_ = NotificationObserver(QStringLiteral("enableViews"),
                                     [this](const QString& name, const QVariantMap& info) {
                                         controller_->enableRequireViews(name, info);
                                     });
    // A delay of 0 makes announcements immediate; -1 in the destructor restores the normal delay.
    Announcer::setDelayOverrideForTesting(0);
    Announcer::setRecorder([this](const Announcer::Announcement& announcement) {
        std::lock_guard lock(mutex_);
        announcements_.push_back(announcement);
    });
    // Returning true reports every page as opened, while nothing is launched.
    UrlOpener::setOpener([this](const QUrl& url) {
        std::lock_guard lock(mutex_);
        opened_ << url;
        return true;
    });
}

LoginWindow::~LoginWindow() {
    observer_ = NotificationObserver();
    Announcer::setRecorder({});
    Announcer::setDelayOverrideForTesting(-1);
    UrlOpener::setOpener({});
    // The observer and hooks are cleared first, so nothing calls into this object while the
    // controller is destroyed.
    controller_.reset();
    // The window goes with the controller (deferred); let it go now, before the next case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Searches recursively by object name and yields null when nothing matches.
QWidget* LoginWindow::outlet(const QString& name) const {
    return window_->findChild<QWidget*>(name);
}

void LoginWindow::post(const QString& word) {
    ViewCommand::post(word);
}

void LoginWindow::writePreferences(const QString& pcType, const QString& schoolType,
                                   const QVariantMap& extra) {
    QVariantMap plist{{QStringLiteral("pcTypeSession"), pcType},
                      {QStringLiteral("schoolTypeSession"), schoolType},
                      {QStringLiteral("schoolCodeSession"), QStringLiteral("SCH01")},
                      {QStringLiteral("schoolUserLabelSession"), QStringLiteral("Student ID")},
                      {QStringLiteral("schoolPwdLabelSession"), QStringLiteral("PIN")},
                      {QStringLiteral("LabUserType"), QStringLiteral("Non-AD")},
                      {QStringLiteral("enableGuestSession"), 0}};
    // insert replaces an existing key, so extra values override the defaults above.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        plist.insert(it.key(), it.value());
    }
    GeneralModel model;
    ASSERT_TRUE(model.writeDatainPlist(model.getPlistfilepath(), plist));
}

// Serves events until at least count are recorded or the timeout passes, then returns everything
// recorded so far, which may be more or fewer than count.
std::vector<Announcer::Announcement> LoginWindow::announcements(int count, int timeoutMs) {
    RunLoop::spinUntil(
        [this, count] {
            std::lock_guard lock(mutex_);
            return static_cast<int>(announcements_.size()) >= count;
        },
        timeoutMs);
    std::lock_guard lock(mutex_);
    return announcements_;
}

QList<QUrl> LoginWindow::openedPages() {
    std::lock_guard lock(mutex_);
    return opened_;
}
