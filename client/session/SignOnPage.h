#pragma once

#include <QList>
#include <QSslCertificate>
#include <QWebEnginePage>

class QWebEngineCertificateError;

// The page of the web sign-on view. The engine checks certificates against the system's
// authorities only; a certificate that fails only for an unknown authority is accepted when
// its chain leads to an authority of the client's extra CA file ("tlsCaFile") and names the
// page's host, exactly as the client's own requests trust it. Every other certificate error
// is refused. The page's console lines are dropped: a sign-on page may print its tokens there,
// and the engine would otherwise write them to the client's log.
class SignOnPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit SignOnPage(QObject* parent = nullptr);

    // True when `chain` (leaf first) leads to a certificate of the PEM file `caFile` and its
    // leaf is a server certificate for `host`.
    static bool chainTrustedByCaFile(const QList<QSslCertificate>& chain, const QString& host,
                                     const QString& caFile);

protected:
    // The file choice of a web page's file-upload control: files only, never folders.
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    void judgeCertificate(const QWebEngineCertificateError& error);
};
