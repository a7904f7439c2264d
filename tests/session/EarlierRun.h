#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// An earlier run of the client, killed by the test: this test program again, as a process of its
// own in the same HOME and against the same peers, running one test that plays that client until
// it is killed. That test does nothing in an ordinary run (it is skipped).
class EarlierRun {
public:
    static constexpr const char* kRoleVariable = "QUOR_EARLIER_RUN";
    static constexpr const char* kClockVariable = "QUOR_EARLIER_RUN_CLOCK";

    // Whether this process is an earlier run.
    static bool isThisProcess() { return qEnvironmentVariableIsSet(kRoleVariable); }
    static QDateTime clock() {
        return QDateTime::fromString(qEnvironmentVariable(kClockVariable), Qt::ISODateWithMs);
    }

    ~EarlierRun() {
        if (process_ && process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished(30000);
        }
    }

    // Starts the test `test` (its full name) as the earlier run, its clock at `now`.
    void start(const QString& test, const QDateTime& now, const QString& outputFile) {
        process_ = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kRoleVariable), test);
        environment.insert(QString::fromLatin1(kClockVariable), now.toString(Qt::ISODateWithMs));
        process_->setProcessEnvironment(environment);
        process_->setStandardOutputFile(outputFile, QIODevice::Append);
        process_->setStandardErrorFile(outputFile, QIODevice::Append);
        process_->start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=") + test});
        ASSERT_TRUE(process_->waitForStarted(30000));
    }

    // The run as the system's kill ends it: at once, nothing of it runs on.
    void kill() {
        ASSERT_NE(process_, nullptr);
        process_->kill();
        ASSERT_TRUE(process_->waitForFinished(30000));
    }

    bool running() const { return process_ && process_->state() == QProcess::Running; }

    // Polls without serving events: the earlier run is another process.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(2);
        }
        return true;
    }

private:
    std::unique_ptr<QProcess> process_;
};
