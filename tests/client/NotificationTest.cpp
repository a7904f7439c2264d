/*
 * Tests that ViewNavigation::showNotification passes each notification to the process-wide
 * UserNotifier. SetUp installs a recorder that appends every record under a mutex, and delivered()
 * reads the records back once delivery has finished. SetUp and TearDown both remove the
 * "notificationStatus" default, so each test starts with it unset. TearDown also detaches the
 * recorder. The tests cover content and order, how the stored status decides whether anything is
 * passed on, and calls made from several threads.
 */
#include "client/app/ViewNavigation.h"
#include "platform/appkit/UserNotifier.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

namespace {

// Records what the desktop notifier is handed. The test environment points the notifier at a
// bus that does not exist, so nothing reaches the desktop of whoever runs the tests.
class Notifications : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder can run on threads other than the test's, so each append takes mutex_, and
        // delivered() copies under the same lock.
        UserNotifier::defaultCenter().setRecorder([this](const UserNotifier::Record& record) {
            std::lock_guard lock(mutex_);
            records_.append(record);
        });
        // With the default removed, every test starts in the "never set" state, which the status
        // test expects to show notifications.
        UserDefaults::remove(QStringLiteral("notificationStatus"));
    }
    void TearDown() override {
        // An empty recorder detaches the lambda, which captures this, before the fixture is
        // destroyed.
        UserNotifier::defaultCenter().setRecorder({});
        UserDefaults::remove(QStringLiteral("notificationStatus"));
    }

    QList<UserNotifier::Record> delivered() {
        // showNotification does not wait for the desktop, so this waits for pending deliveries
        // first. A failed wait is recorded, but the records gathered so far are still returned.
        EXPECT_TRUE(UserNotifier::defaultCenter().waitUntilDelivered());
        std::lock_guard lock(mutex_);
        // Returns a copy so callers can iterate without holding the lock.
        return records_;
    }

    // Constructed with the fixture, before SetUp runs, so the environment is in place before the
    // recorder is installed.
    TestEnvironment env_;
    std::mutex mutex_;
    QList<UserNotifier::Record> records_;
};

// A sample of the client's notifications, with texts that a markup-reading service or a form
// would take apart.
const QList<QPair<QString, QString>> kSamples{
    {"Processing", "Report & Summary <draft>.pdf"},
    {"Uploaded", "Thesis.ps is ready to print - 12 Pages, Color, Duplex"},
    {"Login Failed", "Invalid Credentials. Please enter valid username and password"},
    {"Notification", "You are now logged into Quor."},
};

} // namespace

TEST_F(Notifications, EachIsHandedOverWithTitleTextAndDefaultSoundInOrder) {
    ViewNavigation spare;
    for (const auto& [title, text] : kSamples) {
        spare.showNotification(title, text);
    }
    const auto records = delivered();
    // ASSERT stops the test before the loop if the counts differ, so records[i] and kSamples[i]
    // are always both in range.
    ASSERT_EQ(records.size(), kSamples.size());
    // Comparing by index depends on the notifier keeping the order of the calls: the third record
    // must be "Login Failed".
    for (qsizetype i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].notification.title, kSamples[i].first);
        EXPECT_EQ(records[i].notification.informativeText, kSamples[i].second);
        EXPECT_EQ(records[i].notification.soundName, UserNotification::defaultSoundName());
        // No service answers on the missing bus and there is no status item.
        EXPECT_EQ(records[i].route, UserNotifier::Route::NotShown);
    }
}

TEST_F(Notifications, OnlyTheExactWordOffSilencesThem) {
    const struct {
        const char* stored; // nullptr: never set
        bool shown;
    } cases[] = {{nullptr, true}, {"ON", true}, {"OFF", false}, {"off", true}, {"", true}};
    for (const auto& c : cases) {
        // Clearing between cases makes each delivered() count only this case's calls.
        records_.clear();
        if (c.stored == nullptr) {
            UserDefaults::remove(QStringLiteral("notificationStatus"));
        } else {
            UserDefaults::setValue(QStringLiteral("notificationStatus"),
                                   QString::fromLatin1(c.stored));
        }
        // Created after this case's status is stored or removed.
        ViewNavigation spare;
        for (const auto& [title, text] : kSamples) {
            spare.showNotification(title, text);
        }
        // For example, "OFF" expects 0 records and every other case expects all 4 samples.
        EXPECT_EQ(delivered().size(), c.shown ? kSamples.size() : 0)
            << (c.stored ? c.stored : "(never set)");
    }
}

TEST_F(Notifications, ComeFromAnyThreadWithoutWaitingForTheDesktop) {
    // One ViewNavigation is shared by all four threads, so showNotification must accept concurrent
    // callers.
    ViewNavigation shared;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared, t] {
            for (int i = 0; i < 5; ++i) {
                shared.showNotification(QStringLiteral("Processing"),
                                        QStringLiteral("job %1-%2").arg(t).arg(i));
            }
        });
    }
    for (auto& thread : threads) {
        // Joining first guarantees all calls have been made. delivered() then waits for them to
        // arrive.
        thread.join();
    }
    QStringList texts;
    for (const auto& record : delivered()) {
        texts << record.notification.informativeText;
    }
    // 4 threads × 5 calls each = 20 texts.
    EXPECT_EQ(texts.size(), 20);
    // Each thread's notifications keep their order.
    for (int t = 0; t < 4; ++t) {
        // filter matches by substring. "job 0-" through "job 3-" cannot match another thread's
        // text, so each list holds one thread's texts in delivery order. The order between threads
        // is not checked.
        QStringList own = texts.filter(QStringLiteral("job %1-").arg(t));
        QStringList expected;
        for (int i = 0; i < 5; ++i) {
            expected << QStringLiteral("job %1-%2").arg(t).arg(i);
        }
        EXPECT_EQ(own, expected);
    }
}
