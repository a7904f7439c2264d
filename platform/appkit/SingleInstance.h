#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running client per user. The client that holds an exclusive lock on "<name>.lock" in the
// user's runtime folder is the running one; it also listens on the local socket "<name>.socket"
// beside it. A later start finds the lock taken (or, where the folder's file system offers no
// locks, finds the socket answering), tells the running client that it was turned away and
// counts two running clients. The kernel drops the lock when its holder ends, however it ends,
// so a crashed client never blocks the next start.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name = QStringLiteral("quor-duzidudi"),
                            QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Makes this process the running client when no other one is; true when it is (again
    // true on later calls). Call on the main thread.
    bool claim();
    bool isRunningClient() const { return claimed_; }

    // The running clients as this process counts them, itself included: 1 when it is the
    // running client (or becomes it now), else 2.
    int runningInstances();

    QString lockFilePath() const;
    QString socketPath() const;

    // $XDG_RUNTIME_DIR when it is an absolute folder, else the client's folder below
    // $XDG_CONFIG_HOME.
    static QString runtimeFolder();

signals:
    // The running client learnt that a later start was turned away (its process id).
    void secondStartTurnedAway(qint64 processId);

private:
    bool otherClientAnswers() const;
    void listen();

    QString name_;
    bool claimed_ = false;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};
