#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// A helper program started for one test and ended with it: its standard input stays open while
// the test runs (peers end when it closes), and the first line it prints tells the test that it
// is ready.
class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts the program and waits for its first line of output; false (with the reason in
    // error()) when it did not start or printed nothing in time.
    bool start(const QString& program, const QStringList& arguments, int timeoutMs = 15000);
    void stop();

    bool isRunning() const;
    // Writes one line to the program's standard input and returns the line it answers with
    // (empty when it answered nothing in time).
    QString exchange(const QByteArray& line, int timeoutMs = 10000);
    QString firstLine() const { return firstLine_; }
    QString error() const { return error_; }

private:
    std::unique_ptr<QProcess> process_;
    QString firstLine_;
    QString error_;
};
