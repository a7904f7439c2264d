/*
 * Test fixture for sign-out tests: a lab login window on a frozen clock, alerts answered from a
 * script keyed by message text, and helpers that store the session keys and put job files in the
 * spool folder. SetUp resets client state, fixes the clock, installs the recorders and the
 * scripted answerer, and writes the lab preferences before it builds and shows the window.
 * TearDown undoes these steps in reverse order and resets the state again.
 */
#include "SessionWorld.h"

#include "client/app/ViewNavigation.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QEvent>

ScriptedAlerts::ScriptedAlerts() {
    // This moment matches SessionWorld::start, so the offsets recorded in `shown` line up with
    // elapsedMs().
    Alerts::setAnswerer([this](const Alert& alert) {
        const QString key = alert.messageText;
        shown << QStringLiteral("%1@%2").arg(key).arg(
            QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0)).msecsTo(Clock::now()));
        texts << key + QLatin1Char('|') + alert.informativeText;
        // A message with no scripted answer fails the test but does not stop it, and the alert
        // gets kNoAnswer.
        const auto found = answers_.find(key);
        if (found == answers_.end()) {
            ADD_FAILURE() << "unexpected alert " << key.toStdString();
            return Alerts::kNoAnswer;
        }
        // The answer runs while the alert is open, so it can advance the clock or print more jobs
        // before it returns.
        return found->second();
    });
}

// The answerer captures `this`, so it must be cleared before this object goes away.
ScriptedAlerts::~ScriptedAlerts() {
    Alerts::setAnswerer({});
}

// Giving a message a second answer replaces the first one.
void ScriptedAlerts::answer(const QString& message, Answer answer) {
    answers_[message] = std::move(answer);
}

void ScriptedAlerts::answer(const QString& message, int index) {
    answers_[message] = [index] { return index; };
}

void SessionWorld::SetUp() {
    resetClientState();
    Clock::setNowForTesting(start);
    recorders.install();
    alerts = std::make_unique<ScriptedAlerts>();
    labPreferences();
    window = std::make_unique<LoginWindow>();
    window->window().show();
}

void SessionWorld::TearDown() {
    window.reset();
    alerts.reset();
    recorders.remove();
    Clock::setNowForTesting(std::nullopt);
    resetClientState();
}

// Extra keys override the defaults because insert replaces an existing key, so {"LabTimeout", 30}
// yields 30.
void SessionWorld::labPreferences(const QVariantMap& extra) {
    QVariantMap values{{QStringLiteral("TimeoutSession"), 2}, {QStringLiteral("LabTimeout"), 60}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        values.insert(it.key(), it.value());
    }
    LoginWindow::writePreferences(QStringLiteral("LABUSER"), QStringLiteral("INTERNAL"), values);
}

void SessionWorld::storeSignedInUser(const QString& userName, const QString& userId) {
    UserDefaults::setValue(QStringLiteral("usernameSession"), userName);
    UserDefaults::setValue(QStringLiteral("passwordSession"), QStringLiteral("c2VjcmV0"));
    UserDefaults::setValue(QStringLiteral("userIdSession"), userId);
}

// Any one remaining key counts as signed in, so a sign-out that leaves any key behind still reads
// as signed in.
bool SessionWorld::signedIn() {
    return UserDefaults::contains(QStringLiteral("usernameSession")) ||
           UserDefaults::contains(QStringLiteral("passwordSession")) ||
           UserDefaults::contains(QStringLiteral("userIdSession"));
}

QString SessionWorld::spoolFolder() const {
    return Folders::spoolFolder(GeneralModel::userName());
}

QString SessionWorld::spoolJob(const QString& name) {
    const QString path = spoolFolder() + QLatin1Char('/') + name;
    // EXPECT rather than ASSERT, so the path is still registered when the write fails.
    EXPECT_TRUE(TestEnvironment::writeFile(path, "%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n"));
    DatabaseController().addNewFileDetails(path);
    return path;
}

qint64 SessionWorld::elapsedMs() const {
    return start.msecsTo(Clock::now());
}

void SessionWorld::advance(qint64 milliseconds) {
    Clock::advanceForTesting(std::chrono::milliseconds(milliseconds));
}
