#pragma once

#include "client/store/UserDetail.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <vector>

// What follows a generateID reply: a valid user is recorded as signed in and the job goes
// through its paper-size gate to compression and upload; a refused user's stored credentials
// are cleared and the job waits for the next sign-in. A new instance handles each reply (kept
// as SharedInstances sharedLoginUtil) on the thread that waited for it.
class LoginUtil {
public:
    // A valid user: records the sign-in, then finishes it (no job) or prints the job.
    void loginSuccess(const QString& userName, const QString& password);
    // A refused user.
    // `userName` is the name the refused authorisation was asked with.
    void loginFailure(const QString& userName = QString());

    // Paper-size gates of PDF-queue and PostScript-queue jobs; an accepted size goes on to
    // initiatePrintProcess.
    void checkingPdfPapersize();
    void checkingR450Papersize();
    // Refusal of a job by a gate: its rows and spool files go, an alert carries `message`.
    void clearPSFiles(const QString& message);
    // Shows "Processing" once when asked to, then insertFileTrackingCompress.
    void initiatePrintProcess();
    // Records the accepted job, prepares the server list and starts compression and upload.
    void insertFileTrackingCompress();
    // Compresses the job in flight (a second try a second after a failed first) and uploads
    // it: the road after the authorisation, also taken by a job resumed after it.
    static void compressAndUpload();

    // `loggedShowStatusbar:`, whose work belongs to the login window (AuthHandOffs).
    void loggedShowStatusbar(const QString& userId);

    // How long the second compression try waits after a failed first one (1000 ms); tests
    // shorten it.
    static void setCompressionRetryDelayMs(int milliseconds);
    static int compressionRetryDelayMs();

    QByteArray pwdData;
    QString b64EncStr;
    QString pcTypeSession;
    QString schoolCodeSession;
    QString loginreport;
    QVariantMap prefDictionary;
    QString quorPrefPlist;
    QString userSessionValue;
    QString statusLogin;
    QString changeSchool;
    QString firstLoginSess;
    QString pwdSessionValue;
    QString schoolSessionValue;
    QString typeAD;
    std::vector<UserDetail> fetchedDetailArray;

private:
    // Removes the refused job's rows and spool file (and its PDF document when asked).
    void refuseJob(const QString& message, bool removeDocument);
};
