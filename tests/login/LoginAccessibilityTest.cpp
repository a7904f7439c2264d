#include "LoginWindow.h"

#include "client/app/ViewNavigation.h"
#include "client/shell/LinkedView.h"
#include "client/shell/wizard/SelectionView.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

// What a screen reader finds of the login window, the computer-type choice and the school
// list: walked through Qt's accessibility interfaces from the window down, as the desktop's
// accessibility bridge walks them, by name and role, and pressed through their actions.
namespace {

class LoginAccessibility : public ::testing::Test {
protected:
    void SetUp() override {
        resetClientState();
        LoginWindow::writePreferences("STUDENT", "INTERNAL");
    }
    void TearDown() override { resetClientState(); }

    // The nodes a screen reader reaches under `root`, child by child, passing by what is not
    // shown.
    static QList<QAccessibleInterface*> shownNodes(QAccessibleInterface* root) {
        QList<QAccessibleInterface*> found;
        QList<QAccessibleInterface*> open{root};
        while (!open.isEmpty()) {
            QAccessibleInterface* node = open.takeFirst();
            if (node == nullptr || !node->isValid() || node->state().invisible) {
                continue;
            }
            found << node;
            for (int i = 0; i < node->childCount(); ++i) {
                open << node->child(i);
            }
        }
        return found;
    }

    static QAccessibleInterface* find(QWidget* window, QAccessible::Role role,
                                      const QString& name) {
        for (QAccessibleInterface* node :
             shownNodes(QAccessible::queryAccessibleInterface(window))) {
            if (node->role() == role && node->text(QAccessible::Name) == name) {
                return node;
            }
        }
        return nullptr;
    }

    // Every control shown under `window` has a name that does not repeat its role, and an
    // action; the problems, one per control.
    static QStringList unnamedOrInert(QWidget* window) {
        QStringList problems;
        for (QAccessibleInterface* node :
             shownNodes(QAccessible::queryAccessibleInterface(window))) {
            const QAccessible::Role role = node->role();
            if (role != QAccessible::Button && role != QAccessible::CheckBox &&
                role != QAccessible::RadioButton && role != QAccessible::EditableText) {
                continue;
            }
            const QString name = node->text(QAccessible::Name);
            const QString what = node->object() != nullptr ? node->object()->objectName() : name;
            if (name.trimmed().isEmpty()) {
                problems << QStringLiteral("%1: no name").arg(what);
            } else if (name.endsWith(QLatin1String("radio button"), Qt::CaseInsensitive) ||
                       name.endsWith(QLatin1String(" button"), Qt::CaseInsensitive)) {
                problems << QStringLiteral("%1: its role in its name \"%2\"").arg(what, name);
            }
            if (node->actionInterface() == nullptr ||
                node->actionInterface()->actionNames().isEmpty()) {
                problems << QStringLiteral("%1: no action").arg(what);
            }
        }
        return problems;
    }

    static void press(QAccessibleInterface* node, const QString& action) {
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->actionInterface(), nullptr);
        ASSERT_TRUE(node->actionInterface()->actionNames().contains(action))
            << node->actionInterface()->actionNames().join(QLatin1Char(',')).toStdString();
        node->actionInterface()->doAction(action);
    }

    static QString errorLine(LoginWindow& w) {
        return qobject_cast<QLabel*>(w.outlet(QStringLiteral("loginErrors")))->text();
    }

    TestEnvironment env;
};

} // namespace

// The fields were nameless (their captions are labels of their own), Back was called "User
// Preferences", and "?" was read as a question mark.
TEST_F(LoginAccessibility, EveryControlOfEachLayoutHasANameAndAnAction) {
    const struct {
        const char* name;
        const char* pcType;
        const char* schoolType;
        QVariantMap extra;
        QStringList buttons;
    } layouts[] = {
        {"personal internal",
         "STUDENT",
         "INTERNAL",
         {},
         {"Sign In", "Back", "Help", "Forgot password?", "Register"}},
        {"personal federated", "STUDENT", "FEDERATED", {}, {"Sign In", "Back", "Help", "Register"}},
        {"lab internal with guests",
         "LABUSER",
         "INTERNAL",
         {{"enableGuestSession", 1}},
         {"Sign In", "Help", "Guest Printing"}},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        resetClientState();
        LoginWindow::writePreferences(layout.pcType, layout.schoolType, layout.extra);
        LoginWindow w;
        w.controller().setAccessibilityTexts();
        w.controller().initialNormalFlow();
        w.window().finishMovesNow();
        w.window().show();
        ASSERT_TRUE(RunLoop::spinUntil([&] { return w.window().isVisible(); }, 5000));

        EXPECT_EQ(unnamedOrInert(&w.window()).join(QStringLiteral("; ")).toStdString(), "");
        // The fields by the school's own words for them.
        EXPECT_NE(find(&w.window(), QAccessible::EditableText, QStringLiteral("Student ID")),
                  nullptr);
        EXPECT_NE(find(&w.window(), QAccessible::EditableText, QStringLiteral("PIN")), nullptr);
        for (const QString& button : layout.buttons) {
            EXPECT_NE(find(&w.window(), QAccessible::Button, button), nullptr)
                << button.toStdString();
        }
        EXPECT_EQ(find(&w.window(), QAccessible::Button, QStringLiteral("User Preferences")),
                  nullptr);

        // Pressed by its name, "Sign In" signs in: here it tells the empty user name.
        press(find(&w.window(), QAccessible::Button, QStringLiteral("Sign In")),
              QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(RunLoop::spinUntil(
            [&] { return errorLine(w) == QLatin1String("Student ID should not be empty"); }, 5000))
            << errorLine(w).toStdString();
    }
}

// Return on a focused button did nothing outside a dialog; Space pressed it.
TEST_F(LoginAccessibility, ReturnPressesTheFocusedButton) {
    SessionFlags::shared().loginViewDrawn = 1;
    LoginWindow w;
    w.window().show();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return w.window().isVisible(); }, 5000));
    auto* signIn = qobject_cast<QAbstractButton*>(w.outlet(QStringLiteral("SignBut")));
    ASSERT_NE(signIn, nullptr);
    qobject_cast<QLineEdit*>(w.outlet(QStringLiteral("password")))->setText(QStringLiteral("pw"));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        qobject_cast<QLabel*>(w.outlet(QStringLiteral("loginErrors")))->clear();
        signIn->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(w.window().focusWidget(), signIn);
        QKeyEvent press(QEvent::KeyPress, key,
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QApplication::sendEvent(signIn, &press);
        EXPECT_EQ(errorLine(w), "Student ID should not be empty");
    }

    // Return in a field is no press of a button the focus is not on.
    qobject_cast<QLabel*>(w.outlet(QStringLiteral("loginErrors")))->clear();
    auto* help = qobject_cast<QAbstractButton*>(w.outlet(QStringLiteral("helpButton")));
    int helpPresses = 0;
    QObject::connect(help, &QAbstractButton::clicked, [&] { ++helpPresses; });
    help->setFocus(Qt::TabFocusReason);
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
    QApplication::sendEvent(help, &shifted);
    EXPECT_EQ(helpPresses, 0);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(help, &plain);
    EXPECT_EQ(helpPresses, 1);
    EXPECT_EQ(errorLine(w), "");
}

// The choices were read "Personal computer radio button, radio button"; the school search
// field had no name at all.
TEST_F(LoginAccessibility, TheComputerTypeChoiceAndTheSchoolListAreNamed) {
    LoginWindow w;
    WizardWindow& wizard = w.window();
    wizard.show();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return wizard.isVisible(); }, 5000));

    wizard.showPage(wizard.page(QStringLiteral("userTypeSelectionScreen")));
    wizard.finishMovesNow();
    EXPECT_EQ(unnamedOrInert(&wizard).join(QStringLiteral("; ")).toStdString(), "");
    QAccessibleInterface* lab =
        find(&wizard, QAccessible::RadioButton, QStringLiteral("Shared or public computer"));
    ASSERT_NE(find(&wizard, QAccessible::RadioButton, QStringLiteral("Personal computer")),
              nullptr);
    press(lab, QAccessibleActionInterface::toggleAction());
    auto* page =
        qobject_cast<SelectionView*>(wizard.page(QStringLiteral("userTypeSelectionScreen")));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->labUser()->isChecked());

    wizard.showPage(wizard.page(QStringLiteral("schoolSelectionScreen")));
    wizard.finishMovesNow();
    QAccessibleInterface* search =
        find(&wizard, QAccessible::EditableText, QStringLiteral("Search schools"));
    ASSERT_NE(search, nullptr);
    ASSERT_NE(search->actionInterface(), nullptr);
    EXPECT_TRUE(search->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::setFocusAction()));
    search->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(wizard.focusWidget(), search->object());
    EXPECT_NE(find(&wizard, QAccessible::Button, QStringLiteral("Next")), nullptr);
    EXPECT_NE(find(&wizard, QAccessible::Button, QStringLiteral("Back")), nullptr);
    EXPECT_EQ(unnamedOrInert(&wizard).join(QStringLiteral("; ")).toStdString(), "");
}

// Every page of the window (set-up, guest printing, release code), each as it first shows.
TEST_F(LoginAccessibility, EveryPageOfTheWindowHasItsControlsNamed) {
    LoginWindow w;
    WizardWindow& wizard = w.window();
    wizard.show();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return wizard.isVisible(); }, 5000));
    for (LinkedView* page : wizard.pages()) {
        SCOPED_TRACE(page->objectName().toStdString());
        wizard.showPage(page);
        wizard.finishMovesNow();
        EXPECT_EQ(unnamedOrInert(&wizard).join(QStringLiteral("; ")).toStdString(), "");
    }
}
