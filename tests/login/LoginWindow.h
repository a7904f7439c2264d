#pragma once

#include "platform/appkit/Announcer.h"
#include "platform/foundation/NotificationCenter.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <vector>

class QWidget;
class ViewNavigation;
class WizardWindow;

// The application controller with its wizard window and login page, observing "enableViews"
// as the one made at start-up does, with recorders for announcements and opened web pages.
class LoginWindow {
public:
    LoginWindow();
    ~LoginWindow();

    ViewNavigation& controller() { return *controller_; }
    WizardWindow& window() { return *window_; }
    QWidget* outlet(const QString& name) const;

    // Sets the command word and posts "enableViews".
    static void post(const QString& word);

    // The preference plist of a computer type and school type, with more keys on top.
    static void writePreferences(const QString& pcType, const QString& schoolType,
                                 const QVariantMap& extra = {});

    // Waits (serving events) until `count` announcements were made; returns them.
    std::vector<Announcer::Announcement> announcements(int count, int timeoutMs = 5000);
    QList<QUrl> openedPages();

private:
    std::unique_ptr<ViewNavigation> controller_;
    WizardWindow* window_;
    NotificationObserver observer_;
    std::mutex mutex_;
    std::vector<Announcer::Announcement> announcements_;
    QList<QUrl> opened_;
};
