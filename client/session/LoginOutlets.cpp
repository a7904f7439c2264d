/*
 * Finds the login window's controls by object name and wraps the common changes to them:
 * visibility, enabled state, text, horizontal position in bottom-left coordinates, spinners, focus
 * and key-view order. Every lookup goes through get, which returns null without a window or
 * without a matching child. Each operation then skips that name, so the name groups declared at
 * the top can be shown or hidden whole even where some controls are absent. The shift helpers read
 * x first and move a control only when it stands inside a given band. A second call on a page
 * drawn again therefore leaves it where the first call put it.
 */
#include "client/session/LoginOutlets.h"

#include "client/session/WebSignOnView.h"

#include "platform/appkit/BottomLeftFrames.h"
#include "platform/appkit/ProgressIndicator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

// Name groups that the layouts show, hide, enable or empty together through the list-taking
// operations below.
const std::initializer_list<const char*> LoginOutlets::kCredentialFields = {"username", "password"};
const std::initializer_list<const char*> LoginOutlets::kCredentialControls = {
    "loginHeader", "rememberMe", "usernameImg", "userIconImg", "pwdIconImg", "pwdImg", "loginText"};
const std::initializer_list<const char*> LoginOutlets::kWebControls = {"webview", "addressBar",
                                                                       "greenLockIcon"};
const std::initializer_list<const char*> LoginOutlets::kFederatedAccountControls = {
    "noAccount", "noAccountImage", "guestRegistration"};
const std::initializer_list<const char*> LoginOutlets::kInternalAccountControls = {
    "noAccountSession", "dontHaveAccountLabel", "forgotPassword"};

QWidget* LoginOutlets::get(const QString& name) const {
    // Without a window every name counts as absent, which is what makes a controller without a
    // window change nothing.
    if (window_ == nullptr) {
        return nullptr;
    }
    // findChild searches all descendants, not just direct children, so controls inside nested
    // widgets are found too.
    return window_->findChild<QWidget*>(name);
}

void LoginOutlets::show(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        setHidden(name, false);
    }
}

void LoginOutlets::hide(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        setHidden(name, true);
    }
}

void LoginOutlets::setHidden(const char* name, bool hidden) {
    if (!hidden && qstrcmp(name, "greenLockIcon") == 0) {
        // The padlock vouches for the page shown: none beside the engine's "This site can't
        // be reached" or before a page came.
        const auto* web = qobject_cast<const WebSignOnView*>(get(QStringLiteral("webview")));
        // A missing webview, or a widget of another type under that name, counts as not secure, so
        // the padlock stays hidden.
        hidden = web == nullptr || !web->pageSecure();
    }
    // The padlock itself still goes through the same lookup; a window without one is left
    // unchanged.
    if (QWidget* widget = get(QLatin1String(name))) {
        widget->setHidden(hidden);
    }
}

void LoginOutlets::enable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (QWidget* widget = get(QLatin1String(name))) {
            widget->setEnabled(true);
        }
    }
}

void LoginOutlets::disable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (QWidget* widget = get(QLatin1String(name))) {
            widget->setEnabled(false);
        }
    }
}

QString LoginOutlets::text(const char* name) const {
    QWidget* widget = get(QLatin1String(name));
    // The widget types are tried in order, and the first match gives the text; any other widget,
    // or a missing name, gives an empty string.
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        return field->text();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    return QString();
}

// A widget of any other type, or a missing one, is left as it is without a warning.
void LoginOutlets::setText(const char* name, const QString& text) {
    QWidget* widget = get(QLatin1String(name));
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        field->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    }
}

// Clears fields, labels and button captions alike through setText.
void LoginOutlets::empty(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        setText(name, QString());
    }
}

int LoginOutlets::x(const char* name) const {
    const QWidget* widget = get(QLatin1String(name));
    // -1 marks a missing control; rightShift and directoryShift test for at >= 0 so that they do
    // not move it.
    return widget != nullptr ? BottomLeftFrames::frame(widget).x() : -1;
}

void LoginOutlets::setX(const char* name, int x) {
    if (QWidget* widget = get(QLatin1String(name))) {
        BottomLeftFrames::setX(widget, x);
    }
}

void LoginOutlets::moveX(const char* name, int delta) {
    if (QWidget* widget = get(QLatin1String(name))) {
        // Reads and writes through BottomLeftFrames, so delta is in the page's own coordinates and
        // a positive delta moves right.
        BottomLeftFrames::setX(widget, BottomLeftFrames::frame(widget).x() + delta);
    }
}

void LoginOutlets::guestShift(const char* name, int guest) {
    // Example: at x 180 with guest 1, the control goes to 80, and a second call finds 80, not
    // above 170, and stays. At 80 with guest 0 it goes back to 180. Between 120 and 170 neither
    // branch moves it. A missing control reads -1, so guest 0 reaches setX, which then finds
    // nothing.
    const int at = x(name);
    if (at > 170 && guest == 1) {
        setX(name, at - 100);
    } else if (at < 120 && guest == 0) {
        setX(name, at + 100);
    }
}

void LoginOutlets::rightShift(const char* name) {
    // Example: at 80 the control goes to 180; at 180 it stays. A missing control reads -1 and
    // fails the at >= 0 test.
    const int at = x(name);
    if (at >= 0 && at < 120) {
        setX(name, at + 100);
    }
}

void LoginOutlets::directoryShift(const char* name) {
    // Example: 180 becomes 280, and a second call finds 280, above 220, and stays. A control at
    // exactly 220 still moves, to 320.
    const int at = x(name);
    if (at >= 0 && at <= 220) {
        setX(name, at + 100);
    }
}

ProgressIndicator* LoginOutlets::progress(const char* name) const {
    return qobject_cast<ProgressIndicator*>(get(QLatin1String(name)));
}

void LoginOutlets::startSpinner(const char* name) {
    if (ProgressIndicator* spinner = progress(name)) {
        spinner->show();
        // Indeterminate because no amount of progress is known: the spinner only shows that work
        // goes on.
        spinner->setIndeterminate(true);
        spinner->startAnimation();
    }
}

void LoginOutlets::stopSpinner(const char* name) {
    if (ProgressIndicator* spinner = progress(name)) {
        spinner->stopAnimation();
        spinner->hide();
    }
}

void LoginOutlets::focus(const char* name) {
    if (QWidget* widget = get(QLatin1String(name))) {
        widget->setFocus(Qt::OtherFocusReason);
        if (window_ != nullptr) {
            // The focused control's name is also kept as the window's dynamic property
            // firstResponder, so other code can read which control took the focus.
            window_->setProperty("firstResponder", widget->objectName());
        }
    }
}

void LoginOutlets::keyViewLoop(const QStringList& names, bool closed) {
    // Missing names are dropped first, so the chain links the controls that exist and closes over
    // the gaps.
    QList<QWidget*> widgets;
    for (const QString& name : names) {
        if (QWidget* widget = get(name)) {
            widgets << widget;
        }
    }
    // Example with a, b, c: a goes to b and b to c; when closed, c also goes back to a. The Qt tab
    // order is set only for a to b and b to c, so the closing link exists only as the property.
    // When not closed, c gets no nextKeyView at all.
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        if (!closed && i + 1 == widgets.size()) {
            break;
        }
        QWidget* next = widgets[(i + 1) % widgets.size()];
        widgets[i]->setProperty("nextKeyView", next->objectName());
        if (i + 1 < widgets.size()) {
            QWidget::setTabOrder(widgets[i], next);
        }
    }
}

void LoginOutlets::placeLabHold() {
    auto* sentence = as<QLabel>(QStringLiteral("timerLabel"));
    QWidget* cancel = get(QStringLiteral("cancelTimerButton"));
    // Both controls must exist; otherwise neither moves.
    if (sentence == nullptr || cancel == nullptr) {
        return;
    }
    QWidget* page = get(QStringLiteral("webview"));
    // A missing or hidden webview means the form's layout. In the web layout the sentence is
    // right-aligned, so it ends beside Cancel on the same row.
    if (page != nullptr && !page->isHidden()) {
        BottomLeftFrames::setFrame(sentence, QRect(20, 362, 340, 52));
        BottomLeftFrames::setFrame(cancel, QRect(370, 375, 80, 26));
        sentence->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else {
        // Squeezed into the logo's right edge, the sentence ran into it at twice the scale.
        BottomLeftFrames::setFrame(sentence, QRect(364, 342, 226, 44));
        BottomLeftFrames::setFrame(cancel, QRect(510, 312, 80, 26));
        sentence->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void LoginOutlets::showFederatedAccountControls() {
    // "Don't have an account?" and "Register" ask it; "No account?" between them asked it a
    // second time and did nothing, so it stays hidden.
    show({"noAccountImage", "guestRegistration"});
    hide({"noAccount"});
    // noAccount belongs to the federated group, which is otherwise shown, so it is hidden on its
    // own; the internal group is hidden whole.
    hide(kInternalAccountControls);
}

void LoginOutlets::showInternalAccountControls() {
    show(kInternalAccountControls);
    // Hiding the whole federated group also hides noAccount, noAccountImage and guestRegistration,
    // whatever showFederatedAccountControls left visible.
    hide(kFederatedAccountControls);
}
