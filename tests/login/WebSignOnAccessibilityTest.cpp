#include "LoginWindow.h"

#include "client/session/WebSignOnView.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QUrl>
#include <QWebEngineView>

#include <gtest/gtest.h>

// The school's sign-on page in the login window, as a screen reader finds it.
//
// The engine builds a page's accessibility tree only while a screen reader listens, which it
// learns from the desktop's accessibility bridge; the offscreen platform has none. So this
// executable turns the engine's tree on from its start, as a listening screen reader would,
// before anything starts the engine.
namespace {

const bool kPagesTreeForced = [] {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--force-renderer-accessibility")) {
        flags += flags.isEmpty() ? "" : " ";
        flags += "--force-renderer-accessibility";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    return true;
}();

constexpr int kWebWaitMs = 90000;

class WebSignOnAccessibility : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kPagesTreeForced);
        resetClientState();
        LoginWindow::writePreferences("STUDENT", "SESSION");
    }
    void TearDown() override { resetClientState(); }

    static QAccessibleInterface* find(QWidget* window, QAccessible::Role role,
                                      const QString& name) {
        QList<QAccessibleInterface*> open{QAccessible::queryAccessibleInterface(window)};
        while (!open.isEmpty()) {
            QAccessibleInterface* node = open.takeFirst();
            if (node == nullptr || !node->isValid() || node->state().invisible) {
                continue;
            }
            if (node->role() == role && node->text(QAccessible::Name) == name) {
                return node;
            }
            for (int i = 0; i < node->childCount(); ++i) {
                open << node->child(i);
            }
        }
        return nullptr;
    }

    TestEnvironment env;
};

bool inside(QWidget* widget, QWidget* ancestor) {
    return widget != nullptr && (widget == ancestor || ancestor->isAncestorOf(widget));
}

} // namespace

// The page's fields were out of a screen reader's reach: the engine of this Qt builds no tree
// on Linux unless told to by its variable, and the focus given to the web view stayed on the
// empty frame around the engine, so typing went nowhere.
TEST_F(WebSignOnAccessibility, ThePagesFieldsAreFoundByNameAndTheFocusGoesIntoThePage) {
    // Set by the client as its application object was made; the engine reads it at its start.
    EXPECT_EQ(qgetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"), QByteArray("1"));

    const QString page = env.root() + QStringLiteral("/sign-on.html");
    ASSERT_TRUE(TestEnvironment::writeFile(
        page, "<html><body><h1>Sign in to your school</h1>"
              "<label for=u>School e-mail</label><input id=u name=u>"
              "<label for=p>Password</label><input id=p name=p type=password>"
              "<button>Continue</button></body></html>"));
    LoginWindow w;
    WizardWindow& window = w.window();
    auto* view = qobject_cast<WebSignOnView*>(w.outlet(QStringLiteral("webview")));
    ASSERT_NE(view, nullptr);
    view->show();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return window.isVisible(); }, 5000));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view)->text(QAccessible::Name),
              "Sign-in page of your school");

    // The focus given before the engine exists goes into it once it is made.
    view->setFocus(Qt::OtherFocusReason);
    view->load(QUrl::fromLocalFile(page));
    ASSERT_TRUE(RunLoop::spinUntil([&] { return view->loadCount() >= 1; }, kWebWaitMs));
    ASSERT_NE(view->engineView(), nullptr);
    EXPECT_TRUE(
        RunLoop::spinUntil([&] { return inside(window.focusWidget(), view->engineView()); }, 5000))
        << (window.focusWidget() != nullptr ? window.focusWidget()->metaObject()->className()
                                            : "nothing");

    // Tab from the help button, as the key-view loop of the page has it, leads into the page.
    QWidget* help = w.outlet(QStringLiteral("helpButton"));
    QWidget::setTabOrder(help, view);
    help->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(window.focusWidget(), help);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(help, &tab);
    EXPECT_TRUE(inside(window.focusWidget(), view->engineView()))
        << (window.focusWidget() != nullptr ? window.focusWidget()->metaObject()->className()
                                            : "nothing");

    // The page's fields, under the login window, by the names the page gives them. The engine
    // of this Qt offers them the focus action only (its buttons have no press action of their
    // own; Return presses the one focused).
    QAccessibleInterface* email = nullptr;
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] {
            email = find(&window, QAccessible::EditableText, QStringLiteral("School e-mail"));
            return email != nullptr;
        },
        kWebWaitMs));
    EXPECT_NE(find(&window, QAccessible::EditableText, QStringLiteral("Password")), nullptr);
    ASSERT_NE(email->actionInterface(), nullptr);
    EXPECT_TRUE(email->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::setFocusAction()));
}
