#include "client/session/WebSignOnView.h"

#include "platform/foundation/Logger.h"

#include <QVBoxLayout>
#include <QWebEngineView>

WebSignOnView::WebSignOnView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void WebSignOnView::load(const QUrl& url) {
    Logger::log(QStringLiteral("WebSignOnView:: load: %1").arg(url.toDisplayString()));
    requestedUrl_ = url;
    setProperty("requestedUrl", url);
    if (engine_ == nullptr) {
        engine_ = new QWebEngineView(this);
        engine_->setObjectName(QStringLiteral("webEngine"));
        layout()->addWidget(engine_);
    }
    engine_->load(url);
}
