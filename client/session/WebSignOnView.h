#pragma once

#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>

class QLabel;
class QWebEngineView;
class SignOnPage;

// The login window's web view (outlet "webview") for a school's single sign-on page. The
// browser engine is made on the first load, so a login window that never shows a sign-on page
// never starts it. The address last asked for is kept (dynamic property "requestedUrl").
// Main thread only.
class WebSignOnView : public QWidget {
    Q_OBJECT
public:
    explicit WebSignOnView(QWidget* parent = nullptr);

    // Removes the cached web responses, so the next load comes from the network. The engine
    // of this Qt never ends a page load started while it clears its HTTP cache, so the
    // engine's profile is switched to keep no HTTP cache at all instead of being cleared.
    // Main thread.
    static void removeCachedResponses();

    // Lets the main frame load the address.
    void load(const QUrl& url);
    QUrl requestedUrl() const { return requestedUrl_; }
    // The engine's view; null before the first load.
    QWebEngineView* engineView() const { return engine_; }
    // The address of the page shown; empty before the first load.
    QUrl url() const;
    // Finished loads of the page since the view was made (the dynamic property "loadCount"
    // holds the same number).
    int loadCount() const { return loadCount_; }
    // True from the start of a page load until it ends.
    bool isLoading() const { return loading_; }
    // True when the page shown came whole over https (its certificate accepted); false before
    // the first load and after a load that failed, when the engine shows its own error page.
    bool pageSecure() const { return pageSecure_; }

    // Evaluates `script` in the page, in a world of its own that the page's scripts cannot
    // reach, and hands the result to `done` on the main thread (an invalid QVariant for an
    // undefined result or a script error). Without a page, `done` gets an invalid QVariant at
    // once.
    void evaluate(const QString& script, std::function<void(const QVariant&)> done);

    // A line above the page that tells what became of the last sign-on (the label
    // "webSignOnMessage"); it goes with the view. An empty text takes it away.
    void showMessage(const QString& text);

    // True when the keyboard focus of the window is in the page and the page's focused
    // element is a text field or area that holds text; handed to `done` on the main thread.
    void userIsTyping(std::function<void(bool)> done);

signals:
    // The page's load ended (`ok` false when it failed or was stopped).
    void loadFinished(bool ok);

private:
    QUrl requestedUrl_;
    bool pageSecure_ = false;
    QLabel* message_ = nullptr;
    QWebEngineView* engine_ = nullptr;
    SignOnPage* page_ = nullptr;
    int loadCount_ = 0;
    bool loading_ = false;
};
