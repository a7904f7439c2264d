/*
 * Runs one helper program per instance through an owned QProcess. start() replaces any earlier run
 * and blocks until the first output line. exchange() writes one line and blocks for one answering
 * line. stop() and the destructor end the program: standard input is closed, then it is
 * terminated, then killed if needed.
 */
#include "peers/PeerProcess.h"

#include <QDeadlineTimer>

PeerProcess::~PeerProcess() {
    stop();
}

bool PeerProcess::start(const QString& program, const QStringList& arguments, int timeoutMs) {
    // Any program started before is ended first, so an instance never holds two.
    stop();
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setProgram(program);
    process_->setArguments(arguments);
    process_->start();
    if (!process_->waitForStarted(timeoutMs)) {
        error_ = QStringLiteral("%1 did not start: %2").arg(program, process_->errorString());
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    while (!process_->canReadLine()) {
        // A program that exits before printing ends the wait at once instead of waiting out the
        // deadline; its standard error goes into the message.
        if (deadline.hasExpired() || process_->state() != QProcess::Running) {
            error_ = QStringLiteral("%1 printed nothing: %2")
                         .arg(program, QString::fromLocal8Bit(process_->readAllStandardError()));
            return false;
        }
        process_->waitForReadyRead(100);
    }
    firstLine_ = QString::fromLocal8Bit(process_->readLine()).trimmed();
    return true;
}

void PeerProcess::stop() {
    if (!process_) {
        return;
    }
    if (process_->state() != QProcess::NotRunning) {
        // Standard input is closed before terminate(); kill() follows only when five seconds pass
        // without the program finishing.
        process_->closeWriteChannel();
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    process_.reset();
}

bool PeerProcess::isRunning() const {
    return process_ && process_->state() == QProcess::Running;
}

QString PeerProcess::exchange(const QByteArray& line, int timeoutMs) {
    if (!isRunning()) {
        return {};
    }
    process_->write(line + '\n');
    process_->waitForBytesWritten(timeoutMs);
    QDeadlineTimer deadline(timeoutMs);
    while (!process_->canReadLine()) {
        if (deadline.hasExpired() || process_->state() != QProcess::Running) {
            return {};
        }
        process_->waitForReadyRead(100);
    }
    return QString::fromLocal8Bit(process_->readLine()).trimmed();
}
