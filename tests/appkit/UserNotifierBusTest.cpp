/*
 * Runs UserNotifier against a private session bus with a scripted notification server and checks
 * what reaches the server: texts, application name and icon, timeout, sound hint, escaping for
 * servers that read markup, the fallback routes when no service is there, and replacement of
 * earlier notifications of the same job. A recorder set in SetUp collects each delivery with its
 * route into records_ under a mutex, and delivered waits for the notifier before copying that
 * list.
 */
#include "peers/NotificationServerPeer.h"
#include "peers/SessionBusPeer.h"
#include "platform/appkit/UserNotifier.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QSystemTrayIcon>
#include <QUrl>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// A notifier on a private session bus, with its deliveries recorded.
class NotifierOnPrivateBus : public ::testing::Test {
protected:
    // The notifier uses this test's bus address, so its notifications go only to the server
    // started on that bus.
    void SetUp() override {
        ASSERT_TRUE(bus_.isRunning()) << bus_.error().toStdString();
        notifier_.setBusAddress(bus_.address());
        notifier_.setRecorder([this](const UserNotifier::Record& record) {
            std::lock_guard lock(mutex_);
            records_.append(record);
        });
    }

    QList<UserNotifier::Record> delivered() {
        // Waits until the notifier reports every delivery done, so the returned list is complete.
        EXPECT_TRUE(notifier_.waitUntilDelivered());
        std::lock_guard lock(mutex_);
        return records_;
    }

    SessionBusPeer bus_;
    UserNotifier notifier_;
    std::mutex mutex_;
    QList<UserNotifier::Record> records_;
};

} // namespace

TEST_F(NotifierOnPrivateBus, NotificationsArriveAtTheServiceInOrder) {
    NotificationServerPeer server(bus_.address());
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();

    // The ampersand and angle brackets show whether the body is escaped.
    notifier_.deliver({"Processing", "Report & Summary <draft>.pdf"});
    notifier_.deliver({"Uploaded", "Report.pdf is ready to print - 1 Page, B&W"});
    // The third field is an empty string here, and this notification must then carry no sound-name
    // hint, as checked below.
    notifier_.deliver({"Notification", "File deleted successfully", QString()});

    ASSERT_TRUE(server.waitForNotifications(3));
    const auto received = server.notifications();
    ASSERT_EQ(received.size(), 3);
    EXPECT_EQ(received[0].value("summary").toString(), "Processing");
    // This server shows plain text, so the text goes as it is.
    EXPECT_EQ(received[0].value("body").toString(), "Report & Summary <draft>.pdf");
    EXPECT_EQ(received[0].value("app_name").toString(), "Quor");
    // The product's picture goes with each notification.
    const QUrl icon(received[0].value("app_icon").toString());
    EXPECT_TRUE(icon.isLocalFile()) << icon.toString().toStdString();
    EXPECT_TRUE(QFileInfo(icon.toLocalFile()).isFile()) << icon.toString().toStdString();
    // An expire_timeout of -1 leaves the display time to the server, as the desktop notification
    // specification defines it.
    EXPECT_EQ(received[0].value("expire_timeout").toInt(), -1);
    EXPECT_EQ(received[0].value("hints").toObject().value("sound-name").toString(),
              UserNotification::defaultSoundName());
    EXPECT_EQ(received[1].value("summary").toString(), "Uploaded");
    EXPECT_EQ(received[2].value("body").toString(), "File deleted successfully");
    EXPECT_FALSE(received[2].value("hints").toObject().contains("sound-name"));

    const auto records = delivered();
    ASSERT_EQ(records.size(), 3);
    for (const auto& record : records) {
        EXPECT_EQ(record.route, UserNotifier::Route::NotificationService);
    }
}

TEST_F(NotifierOnPrivateBus, ServiceThatReadsMarkupGetsTheTextEscaped) {
    NotificationServerPeer server(bus_.address(), /*bodyMarkup=*/true);
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    notifier_.deliver({"Processing", "R&D <b>plan</b>.pdf"});
    ASSERT_TRUE(server.waitForNotifications(1));
    EXPECT_EQ(server.notifications()[0].value("body").toString(),
              "R&amp;D &lt;b&gt;plan&lt;/b&gt;.pdf");
    // The record keeps the text as given; only the text sent to a markup server is escaped.
    EXPECT_EQ(delivered().value(0).notification.informativeText, "R&D <b>plan</b>.pdf");
}

TEST_F(NotifierOnPrivateBus, WithoutAServiceTheStatusItemShowsTheMessage) {
    // The bus answers, but nobody owns the notification name.
    notifier_.deliver({"Process", "Print canceled"});
    ASSERT_EQ(delivered().size(), 1);
    // NotShown: no service owns the name and no tray icon is set.
    EXPECT_EQ(records_[0].route, UserNotifier::Route::NotShown);

    QSystemTrayIcon icon;
    notifier_.setTrayIcon(&icon);
    notifier_.deliver({"Process", "Print canceled"});
    ASSERT_EQ(delivered().size(), 2);
    // With a tray icon set, the same message goes to the tray instead.
    EXPECT_EQ(records_[1].route, UserNotifier::Route::TrayMessage);

    // A service that appears later is used from then on.
    NotificationServerPeer server(bus_.address());
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    notifier_.deliver({"Print uploaded", "Your print job has already completed"});
    ASSERT_EQ(delivered().size(), 3);
    EXPECT_EQ(records_[2].route, UserNotifier::Route::NotificationService);
    ASSERT_TRUE(server.waitForNotifications(1));
    EXPECT_EQ(server.notifications()[0].value("summary").toString(), "Print uploaded");
    // Detached before the local icon is destroyed at the end of the test.
    notifier_.setTrayIcon(nullptr);
}

TEST_F(NotifierOnPrivateBus, StagesOfOneJobReplaceEachOther) {
    NotificationServerPeer server(bus_.address());
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();

    notifier_.deliver({"Processing", "Essay.pdf", QString(), "job:Essay.pdf"});
    notifier_.deliver({"Uploading", "Essay.pdf is uploading", QString(), "job:Essay.pdf"});
    notifier_.deliver({"Processing", "Slides.pdf", QString(), "job:Slides.pdf"});
    notifier_.deliver({"Notification", "File deleted successfully", QString()});
    notifier_.deliver({"Uploaded", "Essay.pdf is ready to print", QString(), "job:Essay.pdf"});

    ASSERT_TRUE(server.waitForNotifications(5));
    const auto received = server.notifications();
    ASSERT_EQ(received.size(), 5);
    // The server numbers its notifications 1, 2, ... in the order it shows them.
    const qint64 replaces[] = {0, 1, 0, 0, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(received[i].value("replaces_id").toInteger(), replaces[i]) << i;
    }
}
