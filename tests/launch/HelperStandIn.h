#pragma once

#include "platform/appkit/LoginItem.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

// An open-at-login helper on a private session bus: it owns the helper's name and writes down
// the object of every "TERMINATEHELPER" it receives.
class HelperStandIn : public QObject {
    Q_OBJECT
public:
    explicit HelperStandIn(const QString& busAddress)
        : name_(QStringLiteral("helper-standin-") + busAddress),
          bus_(QDBusConnection::connectToBus(busAddress, name_)) {
        owns_ =
            bus_.isConnected() && bus_.registerService(LoginItem::kHelperIdentifier) &&
            bus_.connect(QString(), LoginItem::kNotificationPath, LoginItem::kNotificationInterface,
                         LoginItem::kTerminateHelper, this, SLOT(terminateHelper(QString)));
    }
    ~HelperStandIn() override { QDBusConnection::disconnectFromBus(name_); }

    bool ownsName() const { return owns_; }
    QStringList objects;

public slots:
    void terminateHelper(const QString& object) { objects.append(object); }

private:
    QString name_;
    QDBusConnection bus_;
    bool owns_ = false;
};
