/*
 * Keeps the one process-wide record of the chosen school, built on first use; reset sets every
 * field to a null text until a school row is stored.
 */
#include "client/state/SelectedSchool.h"

SelectedSchool& SelectedSchool::shared() {
    static SelectedSchool instance;
    return instance;
}

void SelectedSchool::reset() {
    schoolDesc.set(QString());
    schoolType.set(QString());
    shibURL.set(QString());
    locationCode.set(QString());
    usernameLabel.set(QString());
    passwordLabel.set(QString());
    emailTextOnKeyboard.set(QString());
    useWindowsUsername.set(QString());
    quorpdfAllowedPaperSizes.set(QString());
    adChoice.set(QString());
}
