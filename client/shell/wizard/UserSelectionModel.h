#pragma once

#include "platform/foundation/Guarded.h"

#include <QString>

#include <memory>

// The computer type chosen on the computer-type page: "STUDENT" (a personal computer) or
// "LABUSER" (a shared or public one). The process-wide instance (SetupChoices) is made anew each
// time that page loads.
class UserSelectionModel {
public:
    void setUserType(const QString& pcTyp);
    QString getUserType() const;

    // The process-wide instance, or null before the computer-type page loaded.
    static std::shared_ptr<UserSelectionModel> shared();
    // Makes a new process-wide instance and answers it.
    static std::shared_ptr<UserSelectionModel> renew();

private:
    Guarded<QString> pcTyp_;
};
