#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The user's login session as systemd-logind reports it over D-Bus: whether it owns the
// console (the session is "Active" on its seat) and when the user switches away from it or
// back. Without logind, or when this process belongs to no logind session, there is no session
// record and the client counts as on the console.
class ConsoleSession : public QObject {
    Q_OBJECT
public:
    // The session record: logind's object path and id, and whether the session is active.
    struct Session {
        QString objectPath;
        QString id;
        bool active = false;
    };

    explicit ConsoleSession(QObject* parent = nullptr);
    ~ConsoleSession() override;

    // Asks logind for the session of this process (by process id, then by $XDG_SESSION_ID).
    // None when there is no bus, no logind or no such session.
    std::optional<Session> currentSession();

    // The session owns the console, or there is no session record at all.
    static bool isOnConsole(const std::optional<Session>& session);

    // Follows the session's "Active" property: a change to inactive emits
    // sessionDidResignActive, a change back emits sessionDidBecomeActive. False when there is
    // no session to watch.
    bool startWatching();

    // The bus logind is asked on: $QUOR_LOGIND_BUS when set (tests run a stand-in on a
    // private bus), else the system bus.
    static QString busAddress();

signals:
    void sessionDidBecomeActive();
    void sessionDidResignActive();

private slots:
    void propertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    QDBusConnection bus();
    std::optional<bool> readActive(const QString& objectPath);
    void applyActive(bool active);

    QString connectionName_;
    std::optional<Session> watched_;
};
