/*
 * Posts a view command: the word goes into the shared slot first, so the dispatcher finds it on
 * "enableViews".
 */
#include "client/state/ViewCommand.h"

#include "client/state/SessionFlags.h"
#include "platform/foundation/NotificationCenter.h"

void ViewCommand::post(const QString& word) {
    SessionFlags::shared().insatnceToHideViews.set(word);
    NotificationCenter::defaultCenter().post(QStringLiteral("enableViews"));
}
