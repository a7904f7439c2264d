#pragma once

#include "client/shell/LinkedView.h"
#include "platform/foundation/NotificationCenter.h"

#include <QString>

class QAbstractButton;
class ProgressIndicator;

// The guest print page (page "guestPrintingScreen"): a person without an account prints one job
// with the service's guest account. The page waits for the job, shows its way through the
// pipeline, and leads to the release code. Its progress controls are the application
// controller's guest-print outlets (found by name in the window), so the view commands that the
// pipeline's threads post change what this page shows.
class GuestView : public LinkedView {
    Q_OBJECT
public:
    explicit GuestView(QWidget* parent = nullptr);

    QAbstractButton* guestViewCancelButton() const;
    ProgressIndicator* guestProgressIndicator() const;
    QAbstractButton* guestCancelPrint() const;

    // Starts the guest print of the page's job, or, without one, of the newest job waiting
    // for nobody; with none the page waits (the spool poll hands the next job to it).
    void guestPrint();
    // Makes the job the page's own: the guest prints it and nothing else.
    void setJob(const QString& uuid, const QString& path);
    QString jobUuid() const { return jobUuid_; }
    QString jobPath() const { return jobPath_; }
    // Back to the login page.
    void cancelGuestPrint();
    void continuePrinting();
    void checkingR450Papersize();
    void checkingPdfPapersize();
    void stopPrintingProcess(const QString& message);
    void goPrint();
    void makeUploadChange();
    void makeUploadNotify();
    void guestPrintNavigation();
    void showReleaseCode();

    // Set to 0 when a print starts.
    int guestPrintTry = 0;

signals:
    // The cancel-print button: the application controller asks and cancels.
    void cancelPrintRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void observeUpload();
    void stopObservingUpload();

    // The guest's job; never the job the pipeline ran last, which may be another person's.
    QString jobUuid_;
    QString jobPath_;
    NotificationObserver uploadChange_;
    NotificationObserver uploadNotify_;
};
