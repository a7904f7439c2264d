/*
 * Checks the job's default page size against the PDF or R450 rules. A refused job has its store
 * rows and spool file deleted and an acknowledgement alert posted; the PDF path also removes the
 * metadata document. An accepted job goes to startPrintProcess, which picks the owner, tags the
 * job's uuid with the session's school code and PC type, then calls ws1Auth.
 */
#include "client/app/ViewNavigation.h"
#include "client/pipeline/authorisation/OwnerRoads.h"

#include "client/pipeline/authorisation/LoginController.h"
#include "client/pipeline/authorisation/PaperSizeRules.h"
#include "client/service/StoredPassword.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobSettings.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

void ViewNavigation::checkingPdfPapersize() {
    ScopedTrace trace("ViewNavigation", "checkingPdfPapersize");
    const QString defPageSize = JobSettings::shared().defPageSize.get();
    trace.log(QStringLiteral("defPageSize - %1").arg(defPageSize));
    // Two gates in turn: general PDF acceptance first, then the school's allowed list. When no
    // list exists, only the first gate applies.
    if (!PaperSizeRules::pdfAccepts(defPageSize)) {
        clearPSFiles(PaperSizeRules::pdfRefusalText());
        return;
    }
    const std::optional<QString> allowed = PaperSizeRules::schoolAllowedSizes();
    if (!allowed) {
        trace.log(QStringLiteral("allowedPaperSize is nil"));
    } else {
        const QString& allowedPaperSizes = *allowed;
        trace.log(QStringLiteral("allowedPaperSize - %1").arg(allowedPaperSizes));
        trace.log(QStringLiteral("printPaperSize - %1").arg(defPageSize.toUpper()));
        if (!PaperSizeRules::pdfAllowedAccepts(defPageSize, allowedPaperSizes)) {
            trace.log(QStringLiteral("Paper size is not allowed"));
            // The refusal text is built from the allowed list so the alert can name the permitted
            // sizes.
            clearPSFiles(PaperSizeRules::pdfAllowedRefusalText(allowedPaperSizes));
            return;
        }
        trace.log(QStringLiteral("Paper size is allowed"));
    }
    startPrintProcess();
}

void ViewNavigation::checkingR450Papersize() {
    ScopedTrace trace("ViewNavigation", "checkingR450Papersize");
    const QString defPageSize = JobSettings::shared().defPageSize.get();
    trace.log(QStringLiteral("defPageSize - %1").arg(defPageSize));
    if (PaperSizeRules::r450Accepts(defPageSize)) {
        startPrintProcess();
        return;
    }
    // Unlike clearPSFiles, this refusal removes the rows and spool file but leaves the metadata
    // document.
    PaperSizeRules::deleteRefusedJobRows(CurrentJob::shared().currentUuid.get());
    PaperSizeRules::removeSpoolFile(CurrentJob::shared().currentFilePath.get());
    Alerts::post(Alert::acknowledgement(PaperSizeRules::r450RefusalText()));
}

void ViewNavigation::clearPSFiles(const QString& message) {
    ScopedTrace trace("ViewNavigation", "clearPSFiles");
    PaperSizeRules::deleteRefusedJobRows(CurrentJob::shared().currentUuid.get());
    // The path is read once so both removals act on the same file.
    const QString currentFilePath = CurrentJob::shared().currentFilePath.get();
    PaperSizeRules::removeSpoolFile(currentFilePath);
    PaperSizeRules::removeMetadataDocument(currentFilePath);
    Alerts::post(Alert::acknowledgement(message));
}

void ViewNavigation::startPrintProcess() {
    ScopedTrace trace("ViewNavigation", "startPrintProcess");
    // The job authorises as its owner, taken with it; not as whoever the session values name by
    // the time its turn came.
    const JobOwner given = JobOwner::forWorkInFlight();
    JobOwner owner = given;
    if (!owner.isPerson()) {
        // A road that gave none (a direct call): the account signed in now, for this
        // authorisation only.
        owner = OwnerRoads::signedInAccount();
        // Published so the work in flight sees this owner while ws1Auth runs; the value read at
        // the start is restored after.
        JobOwner::setForWorkInFlight(owner);
    }
    const QString userName = owner.userName();
    GeneralModel model;
    const QString pcTypeSession = model.plistValue(QStringLiteral("pcTypeSession")).toString();
    const QString schoolCodeSession =
        model.plistValue(QStringLiteral("schoolCodeSession")).toString();
    trace.log(QStringLiteral("pcTypeSession - %1").arg(pcTypeSession));
    trace.log(QStringLiteral("schoolCodeSession - %1").arg(schoolCodeSession));

    // The school code and PC type are written against the job's uuid before authorisation starts.
    DatabaseController().updateUUIDschoolAndType(schoolCodeSession, pcTypeSession,
                                                 CurrentJob::shared().currentUuid.get());
    // A missing or damaged stored password gives an empty one; the service then refuses it.
    const QString password = OwnerRoads::password(owner);
    showNotification(QStringLiteral("Processing"), JobSettings::shared().docName.get());
    LoginController().ws1Auth(userName, password);
    // Restores the owner read at entry, even when it was not a person, so the signed-in fallback
    // lasts for this authorisation only.
    JobOwner::setForWorkInFlight(given);
}
