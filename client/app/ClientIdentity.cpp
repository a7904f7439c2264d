#include "client/app/ClientIdentity.h"

#include <QCoreApplication>
#include <QGuiApplication>

QString ClientIdentity::productName() {
    return QStringLiteral("Quor");
}

void ClientIdentity::apply() {
    QCoreApplication::setApplicationName(QStringLiteral("quor-duzidudi"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quor"));
    // Without it the desktop titles alerts with the program's file name.
    QGuiApplication::setApplicationDisplayName(productName());
}
