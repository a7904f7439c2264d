#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineView;

// The login window's web view (outlet "webview") for a school's single sign-on page. The
// browser engine is made on the first load, so a login window that never shows a sign-on page
// never starts it. The address last asked for is kept (dynamic property "requestedUrl").
class WebSignOnView : public QWidget {
    Q_OBJECT
public:
    explicit WebSignOnView(QWidget* parent = nullptr);

    // Lets the main frame load the address.
    void load(const QUrl& url);
    QUrl requestedUrl() const { return requestedUrl_; }
    // The engine's view; null before the first load.
    QWebEngineView* engineView() const { return engine_; }

private:
    QUrl requestedUrl_;
    QWebEngineView* engine_ = nullptr;
};
