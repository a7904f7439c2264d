#include "client/session/WebSignOnView.h"

#include "client/session/SignOnPage.h"
#include "platform/foundation/Logger.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace {

// The engine of this Qt builds a page's accessibility tree on Linux only when this variable is
// set, and then only while a screen reader listens; without it the sign-on page's fields were
// out of a screen reader's reach. It is read once, when the engine starts, which comes after
// the application object: set as that object is made. A value the user set stays.
void letScreenReadersIntoPages() {
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY")) {
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    }
}
Q_COREAPP_STARTUP_FUNCTION(letScreenReadersIntoPages)

} // namespace

WebSignOnView::WebSignOnView(QWidget* parent) : QWidget(parent) {
    // Tab and a click lead into the page (through the engine's view once it is made).
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("webSignOnMessage"));
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    message_->setStyleSheet(QStringLiteral("QLabel { color: #8e2a1f; background: #fdecea;"
                                           " border-bottom: 1px solid #f3b8b0; padding: 6px 10px;"
                                           " font-weight: 600; }"));
    message_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    message_->hide();
    // As high as its lines: the page takes the rest.
    layout->addWidget(message_, 0, Qt::AlignTop);
    setProperty("loadCount", 0);
}

void WebSignOnView::showMessage(const QString& text) {
    message_->setText(text);
    message_->setAccessibleName(text);
    message_->setHidden(text.isEmpty());
}

void WebSignOnView::removeCachedResponses() {
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    if (profile->httpCacheType() != QWebEngineProfile::NoCache) {
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
    }
}

void WebSignOnView::load(const QUrl& url) {
    Logger::log(QStringLiteral("WebSignOnView:: load: %1").arg(url.toDisplayString()));
    requestedUrl_ = url;
    setProperty("requestedUrl", url);
    if (engine_ == nullptr) {
        removeCachedResponses();
        engine_ = new QWebEngineView(this);
        engine_->setObjectName(QStringLiteral("webEngine"));
        page_ = new SignOnPage(engine_);
        engine_->setPage(page_);
        layout()->addWidget(engine_);
        // The keyboard focus given to this view goes into the page, where the fields are.
        const bool hadFocus =
            hasFocus() || (window() != nullptr && window()->focusWidget() == this);
        setFocusProxy(engine_);
        if (hadFocus) {
            engine_->setFocus(Qt::OtherFocusReason);
        }
        connect(engine_, &QWebEngineView::loadStarted, this, [this] { loading_ = true; });
        connect(engine_, &QWebEngineView::loadFinished, this, [this](bool ok) {
            loading_ = false;
            pageSecure_ = ok && engine_->url().scheme() == QLatin1String("https");
            ++loadCount_;
            setProperty("loadCount", loadCount_);
            emit loadFinished(ok);
        });
    }
    engine_->load(url);
}

QUrl WebSignOnView::url() const {
    return engine_ != nullptr ? engine_->url() : QUrl();
}

void WebSignOnView::evaluate(const QString& script, std::function<void(const QVariant&)> done) {
    if (page_ == nullptr) {
        done(QVariant());
        return;
    }
    QPointer<WebSignOnView> self(this);
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [self, done = std::move(done)](const QVariant& result) {
                             if (self) {
                                 done(result);
                             }
                         });
}

void WebSignOnView::userIsTyping(std::function<void(bool)> done) {
    QWidget* focused = window() != nullptr ? window()->focusWidget() : nullptr;
    if (engine_ == nullptr || focused == nullptr ||
        (focused != engine_ && !engine_->isAncestorOf(focused))) {
        done(false);
        return;
    }
    evaluate(QStringLiteral("(function () {"
                            "  var e = document.activeElement;"
                            "  if (!e) { return false; }"
                            "  if (e.isContentEditable) { return e.textContent.length > 0; }"
                            "  var tag = e.tagName;"
                            "  if (tag !== 'INPUT' && tag !== 'TEXTAREA') { return false; }"
                            "  return typeof e.value === 'string' && e.value.length > 0;"
                            "})()"),
             [done = std::move(done)](const QVariant& result) { done(result.toBool()); });
}
