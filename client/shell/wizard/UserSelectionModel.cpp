/*
 * Keeps the chosen computer type in a guarded string, and keeps the process-wide instance in
 * SetupChoices. shared() reads that instance and renew() replaces it.
 */
#include "client/shell/wizard/UserSelectionModel.h"

#include "client/state/SetupChoices.h"
#include "platform/foundation/ScopedTrace.h"

void UserSelectionModel::setUserType(const QString& pcTyp) {
    ScopedTrace trace("UserSelectionModel", "setUserType");
    // Logs each value set, including repeats and empty strings.
    trace.log(QStringLiteral("Input -> pcTyp:%1").arg(pcTyp));
    pcTyp_.set(pcTyp);
}

QString UserSelectionModel::getUserType() const {
    return pcTyp_.get();
}

std::shared_ptr<UserSelectionModel> UserSelectionModel::shared() {
    return SetupChoices::shared().userSelectionModel.get();
}

std::shared_ptr<UserSelectionModel> UserSelectionModel::renew() {
    auto model = std::make_shared<UserSelectionModel>();
    // Holders of the old pointer keep that instance alive, but it is no longer the shared one.
    SetupChoices::shared().userSelectionModel.set(model);
    return model;
}
