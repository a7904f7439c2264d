/*
 * Customises the page of the web sign-on view. judgeCertificate accepts only an unknown-authority
 * error that the engine lets be overridden, and only when OpenSSL verifies the chain against the
 * client's CA file for the page's host. chainTrustedByCaFile converts each Qt certificate to an
 * OpenSSL X509 through its DER bytes, and the unique_ptr deleters free every OpenSSL object on
 * each return path. The page also replaces the file picker and drops console output.
 */
#include "client/session/SignOnPage.h"

#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/net/NetworkSettings.h"

#include <QFileDialog>
#include <QHostAddress>
#include <QWebEngineCertificateError>
#include <QWebEngineView>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct StackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// d2i_X509 returns null for bytes it cannot parse, e.g. the empty DER of a null certificate; every
// caller checks the pointer.
X509Ptr fromDer(const QSslCertificate& certificate) {
    const QByteArray der = certificate.toDer();
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &data, der.size()));
}

} // namespace

SignOnPage::SignOnPage(QObject* parent) : QWebEnginePage(parent) {
    connect(this, &QWebEnginePage::certificateError, this, &SignOnPage::judgeCertificate);
}

void SignOnPage::judgeCertificate(const QWebEngineCertificateError& error) {
    ScopedTrace trace("SignOnPage", "certificateError");
    // The signal passes a const reference, while acceptCertificate and rejectCertificate are
    // non-const, so they are called on a copy.
    QWebEngineCertificateError answer = error;
    const QString host = error.url().host();
    // The && short-circuits, so the CA file is read only for an overridable unknown-authority
    // error; expired or mismatched certificates are refused without it.
    const bool trusted =
        error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid &&
        error.isOverridable() &&
        chainTrustedByCaFile(error.certificateChain(), host, NetworkSettings::caFile());
    if (trusted) {
        trace.log(QStringLiteral("certificate of %1 trusted by the CA file").arg(host));
        answer.acceptCertificate();
    } else {
        trace.log(QStringLiteral("certificate of %1 refused: %2").arg(host, error.description()));
        answer.rejectCertificate();
    }
}

bool SignOnPage::chainTrustedByCaFile(const QList<QSslCertificate>& chain, const QString& host,
                                      const QString& caFile) {
    // Any empty input means the chain is not trusted.
    if (chain.isEmpty() || caFile.isEmpty() || host.isEmpty()) {
        return false;
    }
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store) {
        return false;
    }
    int authorities = 0;
    for (const QSslCertificate& ca : QSslCertificate::fromPath(
             caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString)) {
        X509Ptr x = fromDer(ca);
        // On success the store takes its own reference, so x may be freed at the end of each pass.
        if (x && X509_STORE_add_cert(store.get(), x.get()) == 1) {
            ++authorities;
        }
    }
    // A file with no certificate that can be parsed gives nothing to anchor the chain, so the
    // check stops here.
    if (authorities == 0) {
        return false;
    }
    X509Ptr leaf = fromDer(chain.first());
    std::unique_ptr<STACK_OF(X509), StackFree> intermediates(sk_X509_new_null());
    if (!leaf || !intermediates) {
        return false;
    }
    // Index 0 is the leaf; the others become untrusted intermediates, used to build a path and
    // never as anchors.
    for (qsizetype i = 1; i < chain.size(); ++i) {
        if (X509Ptr x = fromDer(chain[i])) {
            if (sk_X509_push(intermediates.get(), x.get()) > 0) {
                // After a successful push the stack owns the certificate and frees it through
                // sk_X509_pop_free; after a failed push the unique_ptr still frees it.
                x.release();
            }
        }
    }
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> context(X509_STORE_CTX_new());
    if (!context ||
        X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1) {
        return false;
    }
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    // The leaf has to be usable as a TLS server certificate.
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    const QByteArray name = host.toUtf8();
    if (!QHostAddress(host).isNull()) {
        X509_VERIFY_PARAM_set1_ip_asc(param, name.constData());
    } else {
        X509_VERIFY_PARAM_set1_host(param, name.constData(), name.size());
    }
    // Only 1 means verified; 0 and negative results both count as untrusted.
    return X509_verify_cert(context.get()) == 1;
}

QStringList SignOnPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                    const QStringList&) {
    ScopedTrace trace("SignOnPage", "chooseFiles");
    QFileDialog dialog(QWebEngineView::forPage(this));
    // Every mode except multiple open picks one existing file.
    dialog.setFileMode(mode == FileSelectOpenMultiple ? QFileDialog::ExistingFiles
                                                      : QFileDialog::ExistingFile);
    if (!oldFiles.isEmpty()) {
        dialog.selectFile(oldFiles.first());
    }
    // Cancelling returns an empty list, so nothing is chosen.
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}

void SignOnPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                          const QString&) {}
